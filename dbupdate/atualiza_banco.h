#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nucleo/conexao_compartilhada.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// For a caller that follows the sequence version by version (the rehearsal
// times each): `antes` just before a pending version's script runs,
// `depois` once it is recorded, or at once with its failure block when it
// failed. Either may be empty.
struct AcompanhamentoVersoes {
  std::function<void(const std::string& linha)> antes;
  std::function<void(const std::string& linha, const std::string& bloco)> depois;
};

// The database half of an update run: the built-in adjustments, then the
// script of every version in `versoes` (the list the control file in
// `pastaPrograma` gave) newer than the one installed in `caminhoBanco`, each
// recorded once it ran, stopping at the first that fails. Returns the
// error report text; empty means success. `erro`, the caller's current
// error, is cleared on entry and left holding the last failure recorded:
// the one that ended the sequence, if any.
std::string AtualizaBanco(ConexaoCompartilhada& banco, SistemaArquivos& fso, const Relogio& relogio,
                          const std::string& pastaPrograma, const std::string& caminhoBanco,
                          const std::vector<std::string>& versoes, ErroAtual& erro,
                          const AcompanhamentoVersoes* acompanhamento = nullptr);

}  // namespace tavo
