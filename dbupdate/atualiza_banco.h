#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nucleo/andamento.h"
#include "nucleo/conexao_compartilhada.h"
#include "nucleo/observador_atualizacao.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// Told each pending version line before its script runs.
// The database half of an update run: the built-in adjustments, then the
// script of every version in `versoes` (the list the control file in
// `pastaPrograma` gave) newer than the one installed in `caminhoBanco`, each
// recorded once it ran, stopping at the first that fails. Returns the
// error report text; empty means success. `erro`, the caller's current
// error, is cleared on entry and left holding the last failure recorded:
// the one that ended the sequence, if any.
//
// Each version runs in one transaction with its record (executa_script_versao.h).
// `observador` is told when each pending version starts (so that a run can
// say where it stood should it be interrupted) and how it ended: recorded,
// with the time it took, or failed, with its block of the report.
// Before each version's script runs, `andamento` is told which of the
// pending versions it is ("k de n").
std::string AtualizaBanco(ConexaoCompartilhada& banco, SistemaArquivos& fso, const Relogio& relogio,
                          const std::string& pastaPrograma, const std::string& caminhoBanco,
                          const std::vector<std::string>& versoes, ErroAtual& erro,
                          ObservadorAtualizacao& observador = ObservadorNulo(),
                          Andamento& andamento = AndamentoNulo());

// How many lines of the version list from `primeiro` on would run, in
// order, above the installed version component `instalada`, each recorded
// in turn: the count stops at a line whose version cannot be read, where
// the sequence itself would stop.
uint64_t VersoesPendentes(const std::vector<std::string>& versoes, size_t primeiro,
                          int16_t instalada);

}  // namespace tavo
