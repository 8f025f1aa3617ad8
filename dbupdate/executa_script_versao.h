#pragma once

#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/erro_atual.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// Runs the SQL script of one version (the version line 2005.3 names
// 2005.3.txt in `pastaPrograma`) batch by batch on the shared connection,
// opened on `caminhoBanco`. Returns the empty text when the script ran to
// its end, otherwise the version's failure block. `erro` is cleared on entry; a failure it met
// stays in it for the caller.
std::string ExecutaScriptVersao(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                                const std::string& pastaPrograma, const std::string& caminhoBanco,
                                ErroAtual& erro, const std::string& linha);

}  // namespace tavo
