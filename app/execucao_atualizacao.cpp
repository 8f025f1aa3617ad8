#include "app/execucao_atualizacao.h"

namespace tavo {

void cmdIniciar_Click(Programa& /*p*/, TelaAtualizacao& tela) { tela.DesabilitaIniciar(); }

}  // namespace tavo
