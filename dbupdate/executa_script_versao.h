#pragma once

#include <string>

#include "platform/programa.h"

namespace tavo {

// Runs the SQL script of one version (the version line 2005.3 names
// 2005.3.txt beside the program) batch by batch on the shared connection.
// Returns the empty text when the script ran to its end, otherwise the
// version's failure block. A failure it met stays the current error.
std::string ExecutaScriptVersao(Programa& p, const std::string& linha);

}  // namespace tavo
