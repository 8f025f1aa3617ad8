#pragma once

#include <string>

namespace tavo {

// The path without one trailing "/" or "\" when it ends in one; otherwise
// unchanged. Only one character is ever removed.
inline std::string TiraBarraFinal(const std::string& caminho) {
  if (!caminho.empty() && (caminho.back() == '\\' || caminho.back() == '/'))
    return caminho.substr(0, caminho.size() - 1);
  return caminho;
}

}  // namespace tavo
