#pragma once

namespace tavo {

// `AtualizaTavo --sem-janela`: the same start-up and update run with no
// window. Returns the exit status.
int ExecutaSemJanela();

}  // namespace tavo
