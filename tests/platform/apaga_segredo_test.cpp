/*
 * Checks that wiping a secret leaves only zeros in its own storage, by direct call or by scope
 * guard.
 */
#include "platform/apaga_segredo.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace tavo {
namespace {

// True for an empty text too, so the first test also checks the size.
bool SoZeros(const std::string& texto) {
  return texto.find_first_not_of('\0') == std::string::npos;
}

TEST(ApagaSegredo, ZeraCadaByteEMantemOTamanho) {
  std::string senha = "abc;Mode=Read\"";
  ApagaSegredo(senha);
  // The escaped quote is one character: 13 + 1.
  EXPECT_EQ(senha.size(), 14u);
  EXPECT_TRUE(SoZeros(senha));

  std::array<unsigned char, 4> chave{1, 2, 3, 4};
  ApagaSegredo(chave);
  EXPECT_EQ(chave, (std::array<unsigned char, 4>{}));
}

// Also when the scope is left by an exception.
TEST(ApagaSegredo, AoSairDoEscopoDeQualquerModo) {
  std::string texto = "Data Source=x;Password=segredo";
  try {
    // Unwinding destroys the guard before the handler runs; texto, declared outside the try,
    // outlives it.
    const ApagaAoSair apaga(texto);
    throw std::runtime_error("falha ao abrir");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(SoZeros(texto));
}

}  // namespace
}  // namespace tavo
