/*
 * Wipes memory through OpenSSL, keeping its header out of callers' includes.
 */
#include "platform/apaga_segredo.h"

#include <openssl/crypto.h>

namespace tavo {

void ApagaSegredo(void* dados, size_t tamanho) {
  OPENSSL_cleanse(dados, tamanho);
}

}  // namespace tavo
