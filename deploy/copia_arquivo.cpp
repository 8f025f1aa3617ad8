#include "deploy/copia_arquivo.h"

namespace tavo {

void CopiaArquivo(Programa& p, const std::string& origem, const std::string& pastaDestino) {
  p.Fso.CopyFile(origem, pastaDestino, true);
}

}  // namespace tavo
