#pragma once

#include <functional>
#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/banco.h"
#include "platform/erro_atual.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// What records a version once its script ran to its end, on the connection
// the script ran on, before the version's transaction is committed. Its
// failures go to the runner's caller, the version undone.
using RegistroDaVersao = std::function<void(ConexaoBanco&)>;

// Runs the SQL script of one version (the version line 2005.3 names
// 2005.3.txt in `pastaPrograma`) batch by batch on the shared connection,
// opened on `caminhoBanco`. Returns the empty text when the script ran to
// its end, otherwise the version's failure block. `erro` is cleared on
// entry; a failure it met stays in it for the caller.
//
// The batches and `registra` run in one transaction: until its commit
// nothing of the version is in the database, so that an interrupted run
// leaves it pending and whole for the next. A batch that fails ends the
// version with the batches before it applied, as when each took effect on
// its own. A script with a batch that controls a transaction itself
// (transacao_do_script.h) is committed up to that batch and then runs as it
// is written. In the temporary install folder the script is removed only
// once its version is committed.
std::string ExecutaScriptVersao(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                                const std::string& pastaPrograma, const std::string& caminhoBanco,
                                ErroAtual& erro, const std::string& linha,
                                const RegistroDaVersao& registra = {});

// Removes, from the temporary install folder, the script of a version line
// already on record: the removal a run killed between the version's commit
// and its script's removal never made, and which no later run would make,
// since the version is no longer pending. Continue-on-failure on `erro`: a
// script that stays is only left over. Elsewhere it does nothing.
void LiberaScriptDeVersaoAplicada(SistemaArquivos& fso, const std::string& pastaPrograma,
                                  ErroAtual& erro, const std::string& linha);

}  // namespace tavo
