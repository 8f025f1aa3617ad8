#pragma once

#include <chrono>
#include <functional>

#include "nucleo/interface_janela.h"

namespace tavo {

// Runs `tarefa`, one long call that touches no window, on a thread of its
// own, while this thread keeps the window answering: it yields and calls
// `aCadaVolta` (which tells how far the task has come) about every
// `intervalo`, until the task has ended. The window then handles its events
// as it does whenever the run yields (a close request is ignored while the
// run works; the start button is already disabled).
//
// Whatever the task threw is thrown here, unchanged, once it has ended, so
// the caller meets its failures exactly as if it had made the call itself.
// Nothing here returns or unwinds while the task still runs.
void EsperaEmFundo(ServicosJanela& janela, const std::function<void()>& tarefa,
                   const std::function<void()>& aCadaVolta,
                   std::chrono::milliseconds intervalo = std::chrono::milliseconds(50));

}  // namespace tavo
