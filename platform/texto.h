#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// All text inside the program is UTF-8. A "blank" is the space character
// only; letter case covers ASCII and the Latin-1 letters (À..Þ, à..þ, but
// not × and ÷), which is what the Windows-1252 code page offers.

std::string Trim(std::string_view s);  // blanks removed on both sides
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
bool IgualSemCaixa(std::string_view a, std::string_view b);

// Split at every occurrence of the separator, with exact comparison. A text
// without it gives one component; the empty text gives one empty component.
std::vector<std::string> Split(std::string_view s, char separador);

// Component i of a split text; a missing one fails with 9 (index out of
// range), as reading past an array's bound does.
const std::string& Componente(const std::vector<std::string>& partes, size_t i);

// Every occurrence of `de` replaced by `por`, exact comparison.
std::string Replace(std::string_view s, std::string_view de, std::string_view por);

}  // namespace tavo
