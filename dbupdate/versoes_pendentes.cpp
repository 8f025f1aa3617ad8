/*
 * Walks the version list once, comparing second components as numbers, and collects what an update
 * would run without running it.
 */
#include "dbupdate/versoes_pendentes.h"

#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {

int16_t NumeroDaVersao(const std::string& rotulo) {
  return CInt16(Componente(Split(rotulo, '.'), 1));
}

size_t LinhasVisitadas(const std::vector<std::string>& versoes) {
  // The guard matters: on an empty list the unsigned subtraction would wrap to a huge count.
  return versoes.empty() ? 0 : versoes.size() - 1;
}

VersoesAPlicar ListaVersoesPendentes(const std::vector<std::string>& versoes, size_t primeiro,
                                     int16_t instalada) {
  VersoesAPlicar resultado;
  for (size_t i = primeiro; i < LinhasVisitadas(versoes); ++i) {
    int16_t daLinha;
    try {
      daLinha = NumeroDaVersao(versoes[i]);
    } catch (const Falha& falha) {
      // The lines gathered before this one stay in the result.
      resultado.paraEmIlegivel = true;
      resultado.ilegivel = versoes[i];
      resultado.motivo = falha.descricao();
      break;
    }
    if (instalada >= daLinha) continue;
    resultado.linhas.push_back(versoes[i]);
    // Raising the bar skips repeats and steps back: from 3, the numbers 4, 4, 3, 6 leave 4 and 6.
    instalada = daLinha;
  }
  return resultado;
}

}  // namespace tavo
