/*
 * Recognises backup archives by name alone; version and date are not examined.
 */
#include "backup/nome_copia.h"

#include <cstring>

#include "platform/texto.h"

namespace tavo {

bool EhNomeDeCopiaDoBanco(const std::string& nome) {
  const size_t prefixo = std::strlen(kPrefixoCopia);
  // DADOS_.zip has just 6 + 4 characters and is refused; the prefix must match in case.
  return nome.size() > prefixo + 4 && nome.rfind(kPrefixoCopia, 0) == 0 &&
         LCase(nome.substr(nome.size() - 4)) == ".zip";
}

}  // namespace tavo
