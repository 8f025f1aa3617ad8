/*
 * Decides whether the update may start, asking the user when the check's findings or its status
 * speak against it.
 */
#include "app/confirma_inicio.h"

namespace tavo {
namespace {

bool Impediria(const Achado& achado) {
  return achado.tipo == TipoAchado::Impede || achado.tipo == TipoAchado::Erro;
}

}  // namespace

std::string TextoDaPerguntaDeInicio(const ResultadoVerificacao& verificacao) {
  std::string texto = "A verificação antes da atualização encontrou o que a impediria:\n";
  for (const Achado& achado : verificacao.achados)
    if (Impediria(achado)) texto += "\n" + LinhaDoAchado(achado);
  texto += "\n\nDeseja atualizar assim mesmo?";
  return texto;
}

bool ConfirmaInicio(ServicosJanela& janela, const ResultadoVerificacao& verificacao) {
  bool algum = false;
  for (const Achado& achado : verificacao.achados) algum = algum || Impediria(achado);
  // The status counts as well as the findings: any value other than kVerificacaoSemImpedimento
  // brings up the question even when no finding is listed in it.
  if (!algum && verificacao.status == kVerificacaoSemImpedimento) return true;
  return janela.PerguntaSimNao(TextoDaPerguntaDeInicio(verificacao));
}

}  // namespace tavo
