#pragma once

#include <string>

#include "platform/sistema_arquivos.h"

namespace tavo {

// Copies the file `origem` (its full path) into the folder `pastaDestino`
// (a path ending in "\"), under the source's own name, replacing a file of
// that name. A failure goes unchanged to the caller.
void CopiaArquivo(SistemaArquivos& fso, const std::string& origem, const std::string& pastaDestino);

}  // namespace tavo
