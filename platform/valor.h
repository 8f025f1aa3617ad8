#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tavo {

// A field value: null, a whole number, a real number or a text.
using Valor = std::variant<std::monostate, int64_t, double, std::string>;

inline bool EhNulo(const Valor& v) {
  return std::holds_alternative<std::monostate>(v);
}

// Text form of a value when it is joined into a statement text: a whole
// number in decimal digits, a text unchanged, and null as the empty text.
std::string TextoParaConcatenar(const Valor& v);

// Text form of a value handed back as text: like TextoParaConcatenar, but
// null fails with 94 ("Uso inválido de Null").
std::string ComoTexto(const Valor& v);

// Numeric reading of a value for a comparison; a text must hold a number,
// null fails with 94 and anything else with 13.
double ComoNumero(const Valor& v);

}  // namespace tavo
