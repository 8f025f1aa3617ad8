#pragma once

#include <cstdint>

namespace tavo::kit {

// Thrown inside the library to abandon the archive with one of addZIP's
// results; the entry point turns it back into the result.
struct ErroKit {
  int16_t resultado;
};

// The result for an errno met while writing the archive: a missing folder,
// a full disk, or any other reason the archive cannot be written.
int16_t ResultadoDaGravacao(int codigoErrno);

// The same for an errno met while opening or reading the file to include.
int16_t ResultadoDaLeitura(int codigoErrno);

}  // namespace tavo::kit
