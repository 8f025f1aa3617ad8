/*
 * Tests and cleans names byte by byte, with one shared notion of control character.
 */
#include "dbupdate/nome_seguro.h"

namespace tavo {
namespace {

bool EhControle(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

bool NomeSeguroParaArquivo(const std::string& parte) {
  if (parte == "." || parte == "..") return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for controls.
  for (unsigned char c : parte)
    if (c == '\\' || c == '/' || c == ':' || EhControle(c)) return false;
  return true;
}

std::string NomeLegivel(const std::string& parte) {
  std::string legivel;
  for (unsigned char c : parte) legivel += EhControle(c) ? '?' : static_cast<char>(c);
  return legivel;
}

}  // namespace tavo
