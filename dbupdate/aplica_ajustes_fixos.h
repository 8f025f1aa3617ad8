#pragma once

#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"

namespace tavo {

// The data and schema adjustments every update needs, each applied only
// where it is still missing, inside one transaction on the shared
// connection opened on `caminhoBanco`; `relogio` dates the rows it adds.
// Failures never stop it: `erro` is cleared on entry and left holding the
// last one it met (opening the connection clears it again on the way).
void AplicaAjustesFixos(ConexaoCompartilhada& banco, const Relogio& relogio,
                        const std::string& caminhoBanco, ErroAtual& erro);

}  // namespace tavo
