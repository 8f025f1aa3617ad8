#pragma once

#include <cstdint>
#include <filesystem>

namespace tavo::teste {

// One archive written by the compression library at `biblioteca`, loaded by
// its path as the program loads it and called through its entry points in
// the program's order. Returns addZIP's result; a library or entry point
// that cannot be found throws std::runtime_error.
int16_t CompactaPeloKit(const char* biblioteca, const std::filesystem::path& origem,
                        const std::filesystem::path& destino, int16_t nivel = 3);

}  // namespace tavo::teste
