/*
 * Turns a value into text free of raw tabs and line ends and back again; DesescapaCampo undoes
 * what EscapaCampo wrote.
 */
#include "app/campo_escapado.h"

namespace tavo {

std::string EscapaCampo(const std::string& valor) {
  std::string saida;
  for (char c : valor) {
    if (c == '\\')
      saida += "\\\\";
    else if (c == '\t')
      saida += "\\t";
    else if (c == '\n')
      saida += "\\n";
    else if (c == '\r')
      saida += "\\r";
    else
      saida += c;
  }
  return saida;
}

std::string DesescapaCampo(const std::string& campo) {
  std::string saida;
  for (size_t i = 0; i < campo.size(); ++i) {
    // A lone backslash at the end has no partner to read and stays as it is.
    if (campo[i] != '\\' || i + 1 == campo.size()) {
      saida += campo[i];
      continue;
    }
    const char c = campo[++i];
    saida += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return saida;
}

}  // namespace tavo
