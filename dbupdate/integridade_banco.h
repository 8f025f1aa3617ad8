#pragma once

#include <string>

#include "platform/banco.h"

namespace tavo {

// What `PRAGMA quick_check` says of the database open on `conexao`: "ok"
// when it finds nothing wrong, else its first findings joined by "; " (the
// first few are enough to say what is wrong; a badly damaged file can list
// thousands). The check before an update, the restore and the holder of the
// backup all read the pragma through this one function.
std::string ResultadoQuickCheck(ProvedorBanco& provedor, ConexaoBanco& conexao);

// Whether such a result says the database is sound.
inline bool IntegridadeOk(const std::string& resultado) {
  return resultado == "ok";
}

}  // namespace tavo
