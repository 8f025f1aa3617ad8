/*
 * Converts a field value to text or to a number according to the kind it holds. ComoTexto and
 * ComoNumero refuse null with an error, while TextoParaConcatenar gives empty text for it.
 */
#include "platform/valor.h"

#include <cstdio>
#include <cstdlib>

#include "platform/falha.h"

namespace tavo {

std::string TextoParaConcatenar(const Valor& v) {
  struct Visitante {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const {
      char buf[64];
      // Up to fifteen significant digits, without trailing zeros: 2.0 gives "2" and 1e20 gives
      // "1e+20".
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return buf;
    }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitante{}, v);
}

std::string ComoTexto(const Valor& v) {
  if (EhNulo(v)) Levanta(numero::UsoInvalidoDeNull, "Uso inválido de Null");
  return TextoParaConcatenar(v);
}

double ComoNumero(const Valor& v) {
  if (EhNulo(v)) Levanta(numero::UsoInvalidoDeNull, "Uso inválido de Null");
  if (auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  if (auto* d = std::get_if<double>(&v)) return *d;
  const std::string& s = std::get<std::string>(v);
  char* fim = nullptr;
  // `fim` marks where the number stopped. Blanks after it are accepted, so "12 " reads as 12, but
  // "12 kg" fails at the "k".
  double d = std::strtod(s.c_str(), &fim);
  while (fim && *fim == ' ') ++fim;
  if (s.empty() || fim == s.c_str() || *fim != '\0')
    Levanta(numero::TiposIncompativeis, "Tipos incompatíveis: '" + s + "' não é um número");
  return d;
}

}  // namespace tavo
