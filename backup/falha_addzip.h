#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// The failure for a result other than 0 from the compression kit's addZIP:
// its number says what went wrong the way a file failure would, and its
// description names both paths as the program gave them.
[[noreturn]] void LevantaFalhaAddZip(int16_t resultado, const std::string& arquivoZip,
                                     const std::string& arquivoIncluido);

}  // namespace tavo
