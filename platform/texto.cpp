/*
 * Works on UTF-8 text byte by byte, keeping no state between calls. Both case functions share one
 * template that never changes the byte length, and the comparison that ignores case builds on it.
 * Componente reads what Split returns, with a bounds check.
 */
#include "platform/texto.h"

#include "platform/falha.h"

namespace tavo {
namespace {

// Latin-1 letters U+00C0..U+00FE are encoded in UTF-8 as C3 80..C3 BE. Upper
// and lower case differ by 0x20 in the second byte, except × (C3 97) and ÷
// (C3 B7), and ß/ÿ which have no Latin-1 partner in that block.
template <bool Maiuscula>
std::string TrocaCaixa(std::string_view s) {
  std::string r(s);
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (c < 0x80) {
      if (Maiuscula && c >= 'a' && c <= 'z') r[i] = static_cast<char>(c - 32);
      if (!Maiuscula && c >= 'A' && c <= 'Z') r[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < r.size()) {
      // Both bytes of a letter are handled together: é is C3 A9, and A9 less 20 (hex) gives 89,
      // which is É.
      unsigned char d = static_cast<unsigned char>(r[i + 1]);
      if (Maiuscula && d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
      if (!Maiuscula && d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return r;
}

}  // namespace

std::string Trim(std::string_view s) {
  size_t ini = s.find_first_not_of(' ');
  if (ini == std::string_view::npos) return {};
  size_t fim = s.find_last_not_of(' ');
  return std::string(s.substr(ini, fim - ini + 1));
}

std::string UCase(std::string_view s) {
  return TrocaCaixa<true>(s);
}
std::string LCase(std::string_view s) {
  return TrocaCaixa<false>(s);
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UCase(a) == UCase(b);
}

std::vector<std::string> Split(std::string_view s, char separador) {
  std::vector<std::string> partes;
  size_t ini = 0;
  for (;;) {
    size_t pos = s.find(separador, ini);
    if (pos == std::string_view::npos) {
      // The rest after the last separator is kept even when empty: "a;" split at ";" gives "a" and
      // "".
      partes.emplace_back(s.substr(ini));
      return partes;
    }
    partes.emplace_back(s.substr(ini, pos - ini));
    ini = pos + 1;
  }
}

const std::string& Componente(const std::vector<std::string>& partes, size_t i) {
  if (i >= partes.size())
    Levanta(numero::IndiceForaDoIntervalo,
            "Subscrito fora do intervalo: o componente " + std::to_string(i) + " não existe");
  return partes[i];
}

std::string Replace(std::string_view s, std::string_view de, std::string_view por) {
  // An empty `de` would match at `ini` without moving it, and the loop would never end.
  if (de.empty()) return std::string(s);
  std::string r;
  size_t ini = 0;
  for (;;) {
    size_t pos = s.find(de, ini);
    if (pos == std::string_view::npos) break;
    r.append(s.substr(ini, pos - ini));
    r.append(por);
    // The search goes on after the match in the source, so inserted text isn't searched again: "a"
    // replaced by "aa" turns "aba" into "aabaa".
    ini = pos + de.size();
  }
  r.append(s.substr(ini));
  return r;
}

}  // namespace tavo
