#pragma once

#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/erro_atual.h"

namespace tavo {

// Opens the shared connection afresh: a new connection takes the place of
// the one `banco.Conexao` held (which is closed, an unfinished transaction of
// it undone). When the database cannot be opened, what happens is
// `banco.quandoNaoAbre`'s to say: on the update's own path a message box
// titled "TAVO" (TextoConexaoNaoAbre) names the file and the reason, and the
// program ends inside this call (ProgramaEncerrado, status 2); for the
// tools, the call fails with the reason's number and description, which
// `banco.naoAbriu` keeps (and a connection that failed once fails so again
// at once). `erro` is the caller's current error: cleared on entry, and
// clear again on a normal return.
void AbreConexao(ConexaoCompartilhada& banco, ErroAtual& erro, const std::string& caminho);

// The text of the box that announces a database that cannot be opened:
// the file as the program named it, and the reason.
std::string TextoConexaoNaoAbre(const std::string& caminho, const std::string& motivo);

// Closes the shared connection when it is open; otherwise does nothing.
// Failures go to the caller.
void FechaConexao(ConexaoCompartilhada& banco);

}  // namespace tavo
