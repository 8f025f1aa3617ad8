#pragma once

#include <string>

#include "backup/kit/deflate_paralelo.h"
#include "backup/kit/fila_tarefas.h"

namespace tavo::kit {

// Reads the archive just written to `fd` back and checks it against what
// was written: exactly one entry, named `nomeEntrada`, deflated, with the
// sizes and CRC-32 of `esperado` in the central directory, and its data
// inflating, chunk by chunk on the threads of `fila`, to bytes of those
// CRCs. Each chunk must end on a block boundary, so that the checks made on
// the chunks one by one hold for the stream as a whole. A mismatch throws
// ErroKit.
void VerificaZip(int fd, const std::string& nomeEntrada, const Compactado& esperado,
                 FilaTarefas& fila);

}  // namespace tavo::kit
