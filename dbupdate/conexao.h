#pragma once

#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/erro_atual.h"

namespace tavo {

// Opens the shared connection afresh: a new connection takes the place of
// the one `banco.Conexao` held (which is closed, an unfinished transaction of
// it undone). When the database cannot be opened, a message box titled
// "TAVO" names the file and the reason, and the program ends inside this
// call (ProgramaEncerrado, status 2). `erro` is the caller's current
// error: cleared on entry, and clear again on a normal return.
void AbreConexao(ConexaoCompartilhada& banco, ErroAtual& erro, const std::string& caminho);

// Closes the shared connection when it is open; otherwise does nothing.
// Failures go to the caller.
void FechaConexao(ConexaoCompartilhada& banco);

}  // namespace tavo
