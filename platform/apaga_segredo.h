#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tavo {

// Overwrites with zeros the bytes of a password, a key or a text that held
// one, in a way the compiler may not drop as a dead store (OPENSSL_cleanse
// behind it). Every holder of a secret wipes it through here.
void ApagaSegredo(void* dados, size_t tamanho);

// A text keeps its size, its bytes zeroed.
inline void ApagaSegredo(std::string& segredo) {
  ApagaSegredo(segredo.data(), segredo.size());
}

template <class Byte, size_t N>
void ApagaSegredo(std::array<Byte, N>& bytes) {
  static_assert(sizeof(Byte) == 1, "a secret is held as bytes");
  ApagaSegredo(bytes.data(), bytes.size());
}

// Wipes a text that held the password or a key when it goes out of scope,
// whichever way that happens.
class ApagaAoSair {
 public:
  explicit ApagaAoSair(std::string& texto) : texto_(texto) {}
  ~ApagaAoSair() { ApagaSegredo(texto_); }
  ApagaAoSair(const ApagaAoSair&) = delete;
  ApagaAoSair& operator=(const ApagaAoSair&) = delete;

 private:
  std::string& texto_;
};

}  // namespace tavo
