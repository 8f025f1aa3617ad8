#pragma once

#include <string>

#include "nucleo/programa.h"
#include "platform/erro_atual.h"

namespace tavo {

// Runs the SQL script of one version (the version line 2005.3 names
// 2005.3.txt beside the program) batch by batch on the shared connection.
// Returns the empty text when the script ran to its end, otherwise the
// version's failure block. `erro` is cleared on entry; a failure it met
// stays in it for the caller.
std::string ExecutaScriptVersao(Programa& p, ErroAtual& erro, const std::string& linha);

}  // namespace tavo
