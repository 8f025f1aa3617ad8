// A chunk's encoded bytes taken out in pieces of every awkward size: the
// container library takes the stream a few kilobytes at a time, so a stored
// chunk's block headers fall across its pieces, and the pieces must still
// join into the very stream that inflates back to the chunk.

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup/kit/comprime_trecho.h"
#include "tests/backup/ferramentas_zip.h"

namespace tavo::teste {
namespace {

constexpr size_t kTrecho = size_t{1} << 20;

std::string Aleatorios(size_t tamanho) {
  std::mt19937 sorte(7);
  std::string s(tamanho, '\0');
  for (char& c : s) c = static_cast<char>(sorte());
  return s;
}

std::string EmPedacos(const kit::CompressorDeTrecho& c, size_t pedaco) {
  std::string saida;
  std::vector<unsigned char> buffer(pedaco);
  for (size_t feito = 0;;) {
    const size_t n = c.Copia(feito, buffer.data(), pedaco);
    if (n == 0) break;
    saida.append(reinterpret_cast<const char*>(buffer.data()), n);
    feito += n;
  }
  return saida;
}

// Inflates a raw deflate stream; `completo` tells whether it reached its
// final block.
std::string Inflado(const std::string& fluxo, bool& completo) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string saida(2 * kTrecho, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(fluxo.data()));
  z.avail_in = static_cast<uInt>(fluxo.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = inflate(&z, Z_SYNC_FLUSH);
  completo = r == Z_STREAM_END;
  saida.resize(z.total_out);
  inflateEnd(&z);
  return saida;
}

TEST(ComprimeTrechoTest, PedacosDeQualquerTamanhoJuntamOMesmoFluxo) {
  const struct {
    const char* caso;
    int nivel;
    std::string dados;
  } casos[] = {
      {"guardado por não comprimir", 3, Aleatorios(kTrecho)},
      {"guardado no nível 0", 0, DadosDeTeste(300000)},
      {"guardado, curto", 3, Aleatorios(70000)},
      {"vazio", 3, std::string()},
      {"comprimido", 3, DadosDeTeste(kTrecho)},
      {"comprimido pelo zlib", 6, DadosDeTeste(200000)},
  };
  const size_t pedacos[] = {1, 4, 5, 6, 4099, 8192, 65539, 65540, 65541, 3 * kTrecho};
  for (const auto& caso : casos) {
    for (const bool ultimo : {false, true}) {
      SCOPED_TRACE(std::string(caso.caso) + (ultimo ? ", último" : ", no meio"));
      kit::CompressorDeTrecho c(caso.nivel, kTrecho);
      c.Comprime(reinterpret_cast<const unsigned char*>(caso.dados.data()), caso.dados.size(),
                 ultimo);
      const std::string inteiro = EmPedacos(c, 3 * kTrecho);
      ASSERT_EQ(inteiro.size(), c.TamanhoSaida());
      for (const size_t pedaco : pedacos) {
        SCOPED_TRACE(pedaco);
        EXPECT_TRUE(EmPedacos(c, pedaco) == inteiro);
      }
      bool completo = false;
      EXPECT_TRUE(Inflado(inteiro, completo) == caso.dados);
      EXPECT_EQ(completo, ultimo);
      // Past the end there is nothing.
      unsigned char b = 0;
      EXPECT_EQ(c.Copia(inteiro.size(), &b, 1), 0u);
    }
  }
}

}  // namespace
}  // namespace tavo::teste
