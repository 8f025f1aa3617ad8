#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::demo {

// The same draws on every run and every machine: a fixed-seed xorshift
// generator of its own, not the library's distributions.
class Sorteio {
 public:
  Sorteio() = default;
  // Another seed gives another sequence, as fixed as the default one.
  explicit Sorteio(uint64_t semente) : estado_(semente) {}

  uint32_t Proximo() {
    estado_ ^= estado_ << 13;
    estado_ ^= estado_ >> 7;
    estado_ ^= estado_ << 17;
    return static_cast<uint32_t>(estado_ >> 32);
  }
  int Entre(int minimo, int maximo) {
    return minimo + static_cast<int>(Proximo() % static_cast<uint32_t>(maximo - minimo + 1));
  }
  bool Chance(int porCento) { return Entre(1, 100) <= porCento; }
  // From 0 to n - 1.
  uint32_t Ate(uint32_t n) { return Proximo() % n; }
  // In [0, 1).
  double Fracao() { return Proximo() / 4294967296.0; }
  template <class T, size_t N>
  const T& Um(const T (&lista)[N]) {
    return lista[Proximo() % N];
  }

 private:
  uint64_t estado_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace tavo::demo
