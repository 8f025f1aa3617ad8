#pragma once

#include "nucleo/programa.h"
#include "platform/erro_atual.h"

namespace tavo {

// The data and schema adjustments every update needs, each applied only
// where it is still missing, inside one transaction. Failures never stop
// it: `erro` is cleared on entry and left holding the last one it met
// (opening the connection clears it again on the way).
void AplicaAjustesFixos(Programa& p, ErroAtual& erro);

}  // namespace tavo
