#pragma once

#include <string>

#include "platform/programa.h"

namespace tavo {

// Copies the file `origem` (its full path) into the folder `pastaDestino`
// (a path ending in "\"), under the source's own name, replacing a file of
// that name. A failure goes unchanged to the caller.
void CopiaArquivo(Programa& p, const std::string& origem, const std::string& pastaDestino);

}  // namespace tavo
