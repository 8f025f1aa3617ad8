#pragma once

#include <string>

#include "platform/programa.h"

namespace tavo {

// The database half of an update run: the built-in adjustments, then the
// script of every version in the list newer than the installed one, each
// recorded once it ran, stopping at the first that fails. Returns the
// error report text; empty means success.
std::string AtualizaBanco(Programa& p);

}  // namespace tavo
