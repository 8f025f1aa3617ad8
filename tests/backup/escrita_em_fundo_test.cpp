// The writes done on a thread of their own: gathered into large writes,
// done in the order they came, the first failure stopping the rest.

#include "backup/kit/escrita_em_fundo.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavo::teste {
namespace {

// A file in memory that records each write it is given.
struct ArquivoEmMemoria {
  std::mutex mutex;
  std::string bytes;
  size_t escritas = 0;
  size_t falhaNaEscrita = 0;  // 1 for the first, 0 for none

  int Grava(const unsigned char* dados, size_t tamanho, uint64_t onde) {
    std::lock_guard<std::mutex> trava(mutex);
    if (++escritas == falhaNaEscrita) return EIO;
    if (bytes.size() < onde + tamanho) bytes.resize(onde + tamanho);
    std::memcpy(bytes.data() + onde, dados, tamanho);
    return 0;
  }
};

std::string Pedaco(size_t tamanho, char letra) {
  std::string r(tamanho, letra);
  for (size_t i = 0; i < tamanho; i += 97) r[i] = static_cast<char>(i);
  return r;
}

TEST(EscritaEmFundoTest, PedacosSeguidosSaoJuntadosEOsDemaisVemNaOrdem) {
  ArquivoEmMemoria arquivo;
  std::string esperado;
  {
    kit::EscritaEmFundo fundo(
        [&](const unsigned char* d, size_t n, uint64_t onde) { return arquivo.Grava(d, n, onde); });
    // A header, then the container library's 64 KiB pieces one after another.
    const std::string cabecalho = Pedaco(40, 'c');
    ASSERT_TRUE(fundo.Envia(cabecalho.data(), cabecalho.size(), 0));
    esperado = cabecalho;
    for (int i = 0; i < 40; ++i) {
      const std::string p = Pedaco(65536, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(fundo.Envia(p.data(), p.size(), esperado.size()));
      esperado += p;
    }
    // Back into the header, as the library does once the sizes are known;
    // it must land over what was written there first.
    ASSERT_TRUE(fundo.Envia("TAMANHOS", 8, 14));
    esperado.replace(14, 8, "TAMANHOS");
    // What is read now must find every write done.
    ASSERT_EQ(fundo.Espera(), 0);
    EXPECT_TRUE(arquivo.bytes == esperado);
    const std::string fim = Pedaco(1000, 'z');
    ASSERT_TRUE(fundo.Envia(fim.data(), fim.size(), esperado.size()));
    esperado += fim;
    EXPECT_EQ(fundo.Termina(), 0);
  }
  EXPECT_TRUE(arquivo.bytes == esperado);
  // 2.5 MiB in pieces of 64 KiB: a handful of writes, not forty.
  EXPECT_LE(arquivo.escritas, 6u);
}

TEST(EscritaEmFundoTest, PrimeiraFalhaParaAsEscritasEEhDevolvida) {
  ArquivoEmMemoria arquivo;
  arquivo.falhaNaEscrita = 1;
  kit::EscritaEmFundo fundo(
      [&](const unsigned char* d, size_t n, uint64_t onde) { return arquivo.Grava(d, n, onde); });
  const std::string p = Pedaco(65536, 'x');
  uint64_t onde = 0;
  bool aceito = true;
  // Enough for several writes: the first fails, and from then on the pieces
  // are refused.
  for (int i = 0; i < 200 && aceito; ++i, onde += p.size())
    aceito = fundo.Envia(p.data(), p.size(), onde);
  EXPECT_EQ(fundo.Espera(), EIO);
  EXPECT_FALSE(fundo.Envia(p.data(), p.size(), onde));
  EXPECT_EQ(fundo.Termina(), EIO);
  EXPECT_TRUE(arquivo.bytes.empty());
}

}  // namespace
}  // namespace tavo::teste
