#pragma once

#include <cstdint>
#include <string_view>

namespace tavo {

// Reads a text as a signed 16-bit whole number: decimal digits with an
// optional sign and blanks around them. Not a number fails with 13
// (type mismatch); a number outside -32768..32767 fails with 6 (overflow).
int16_t CInt16(std::string_view texto);

// 16-bit counter arithmetic: a result outside -32768..32767 fails with 6.
int16_t SomaInt16(int16_t a, int16_t b);

}  // namespace tavo
