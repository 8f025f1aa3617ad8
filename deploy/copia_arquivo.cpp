/*
 * Delegates the copy to the file system, with overwriting switched on.
 */
#include "deploy/copia_arquivo.h"

namespace tavo {

void CopiaArquivo(SistemaArquivos& fso, const std::string& origem,
                  const std::string& pastaDestino) {
  fso.CopyFile(origem, pastaDestino, SubstituiExistente::Sim);
}

}  // namespace tavo
