/*
 * Replaces a password inside text with a fixed-length mask, using either a password passed in or
 * the one kept for the process. DefineSenhaParaMascarar stores that one in the string behind
 * SenhaGuardada, and MascaraSenhaConfigurada reads it on each call. The search works on bytes, so
 * each match has both ends checked against UTF-8 character boundaries before it is replaced.
 */
#include "app/mascara_senha.h"
#include "platform/apaga_segredo.h"

#include <utility>

namespace tavo {
namespace {

std::string& SenhaGuardada() {
  static std::string senha;
  return senha;
}

bool Continuacao(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// How many bytes a UTF-8 character starting with `c` takes; 0 when `c`
// starts none.
size_t TamanhoDoCaractere(unsigned char c) {
  // 0xC0 and 0xC1 could only begin overlong forms, so they start no character.
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// True when position `p` lies inside (not at the start of) a whole UTF-8
// character of `texto`. A stray byte is a character of its own.
bool DentroDeCaractere(std::string_view texto, size_t p) {
  if (p >= texto.size() || !Continuacao(static_cast<unsigned char>(texto[p]))) return false;
  for (size_t recuo = 1; recuo <= 3 && recuo <= p; ++recuo) {
    const unsigned char c = static_cast<unsigned char>(texto[p - recuo]);
    if (Continuacao(c)) continue;
    const size_t tamanho = TamanhoDoCaractere(c);
    // For "é" (C3 A9) and p on A9, recuo is 1 and tamanho 2, so p is inside; a lead byte whose
    // character ends before p, or past the text, does not count.
    if (tamanho <= recuo || p - recuo + tamanho > texto.size()) return false;
    for (size_t i = p - recuo + 1; i < p - recuo + tamanho; ++i)
      if (!Continuacao(static_cast<unsigned char>(texto[i]))) return false;
    return true;
  }
  return false;
}

char CaractereDaMascara(std::string_view senha) {
  for (char c : {'*', '#', '%', '@', '+', '~'})
    if (senha.find(c) == std::string_view::npos) return c;
  return '*';
}

}  // namespace

// With senha "ab", "x=ab!" matches at 2 and ends at 4: "x=" is copied, the mask added, and "!"
// follows after the loop.
std::string MascaraSenha(std::string_view texto, std::string_view senha) {
  if (senha.empty()) return std::string(texto);
  const std::string mascara(8, CaractereDaMascara(senha));
  std::string resultado;
  resultado.reserve(texto.size());
  size_t copiado = 0;
  size_t busca = 0;
  while (true) {
    const size_t achado = texto.find(senha, busca);
    if (achado == std::string_view::npos) break;
    const size_t fim = achado + senha.size();
    if (DentroDeCaractere(texto, achado) || DentroDeCaractere(texto, fim)) {
      // Moves one byte only, since a real occurrence may overlap the rejected one; `copiado`
      // stays, so the skipped bytes are still copied.
      busca = achado + 1;
      continue;
    }
    resultado.append(texto.substr(copiado, achado - copiado));
    resultado += mascara;
    copiado = busca = fim;
  }
  resultado.append(texto.substr(copiado));
  return resultado;
}

void DefineSenhaParaMascarar(std::string senha) {
  std::string& guardada = SenhaGuardada();
  // Must run before the assignment, which may release the old buffer.
  ApagaSegredo(guardada);
  guardada = std::move(senha);
}

std::string MascaraSenhaConfigurada(std::string_view texto) {
  return MascaraSenha(texto, SenhaGuardada());
}

}  // namespace tavo
