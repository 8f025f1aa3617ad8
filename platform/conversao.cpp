/*
 * Parses text into 16-bit counters and adds them, working in a wider type so that a result out of
 * range raises a failure instead of wrapping.
 */
#include "platform/conversao.h"

#include <string>

#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {

int16_t CInt16(std::string_view texto) {
  const std::string t = Trim(texto);
  size_t i = 0;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
  if (i == t.size())
    Levanta(numero::TiposIncompativeis,
            "Tipos incompatíveis: '" + std::string(texto) + "' não é um número inteiro");
  long long valor = 0;
  bool estourou = false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9')
      Levanta(numero::TiposIncompativeis,
              "Tipos incompatíveis: '" + std::string(texto) + "' não é um número inteiro");
    // Accumulation stops past 100000, so valor never exceeds 1000009, but the scan goes on:
    // "9999999x" fails as not a number, not as overflow.
    if (!estourou) valor = valor * 10 + (t[i] - '0');
    if (valor > 100000) estourou = true;
  }
  // Negated before the range check, so "-32768" passes while "32768" overflows.
  if (negativo) valor = -valor;
  if (estourou || valor < -32768 || valor > 32767)
    Levanta(numero::Estouro, "Estouro: '" + std::string(texto) + "' não cabe em 16 bits");
  return static_cast<int16_t>(valor);
}

int16_t SomaInt16(int16_t a, int16_t b) {
  int r = int{a} + int{b};
  if (r < -32768 || r > 32767) Levanta(numero::Estouro, "Estouro");
  return static_cast<int16_t>(r);
}

}  // namespace tavo
