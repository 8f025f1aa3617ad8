#pragma once

#include "app/tela_atualizacao.h"
#include "platform/programa.h"

namespace tavo {

// The update run behind the start button: backup, web files, database,
// then the success message or the error report. Failures that no step
// catches go to the caller.
void cmdIniciar_Click(Programa& p, TelaAtualizacao& tela);

}  // namespace tavo
