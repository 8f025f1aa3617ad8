#pragma once

#include <cstdint>
#include <string>

#include "nucleo/andamento.h"

namespace tavo {

// An amount of long work as both displays show it beside the progress
// text, in Portuguese: "74,0 MiB de 200,0 MiB (37 %)", "1234 de 20000
// arquivo(s) (6 %)", "versão 2 de 3".
std::string TextoDoAndamento(MedidaAndamento medida, uint64_t feitos, uint64_t total);

// How much of the work is done, in thousandths (0 to 1000); -1 when the
// total is not known. A version that runs now is not done yet.
int MilesimosDoAndamento(MedidaAndamento medida, uint64_t feitos, uint64_t total);

}  // namespace tavo
