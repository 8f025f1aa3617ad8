#pragma once

#include <string>

#include "nucleo/programa.h"
#include "platform/erro_atual.h"

namespace tavo {

// The database half of an update run: the built-in adjustments, then the
// script of every version in the list newer than the installed one, each
// recorded once it ran, stopping at the first that fails. Returns the
// error report text; empty means success. `erro`, the caller's current
// error, is cleared on entry and left holding the last failure recorded:
// the one that ended the sequence, if any.
std::string AtualizaBanco(Programa& p, ErroAtual& erro);

}  // namespace tavo
