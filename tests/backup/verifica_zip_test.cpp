// The read-back check of the compression library, on archives written by
// the library and then altered: it must notice any difference.

#include "backup/kit/verifica_zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/grava_zip.h"
#include "tests/backup/ferramentas_zip.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {
namespace {

using kit::Compactado;
using kit::kTamanhoTrecho;

class VerificaZipTest : public ::testing::Test {
 protected:
  VerificaZipTest() { Grava(DadosDeTeste(3 * kTamanhoTrecho + 999)); }
  ~VerificaZipTest() override { Fecha(); }

  // The archive of `bytes`, written afresh; `verificacao` (on `destino`)
  // follows the writing when given.
  void Grava(const std::string& bytes, kit::VerificacaoDoZip* verificacao = nullptr) {
    Abre(bytes);
    escrito =
        kit::GravaZip(origem, {"QUEL_DAT.mdb", 0, dados.size()}, 3, fila, destino, verificacao);
  }
  void Abre(const std::string& bytes) {
    Fecha();
    dados = bytes;
    EscreveArquivo(pasta / "QUEL_DAT.mdb", dados);
    origem = open((pasta / "QUEL_DAT.mdb").c_str(), O_RDONLY);
    destino = open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  }
  void Fecha() {
    if (origem >= 0) close(origem);
    if (destino >= 0) close(destino);
    origem = destino = -1;
  }

  // Flips one bit of the archive's byte at `onde`.
  void TrocaByte(off_t onde) {
    unsigned char byte = 0;
    ASSERT_EQ(pread(destino, &byte, 1, onde), 1);
    byte ^= 0x10;
    ASSERT_EQ(pwrite(destino, &byte, 1, onde), 1);
  }

  // The check, with the chunks read from the mapped file and copied out;
  // both must come to the same answer.
  bool Confere(const Compactado& esperado, const std::string& nome = "QUEL_DAT.mdb") {
    const bool mapeada = ConfereLendo(kit::FormaDeLeitura::kMapeada, esperado, nome);
    const bool copiada = ConfereLendo(kit::FormaDeLeitura::kCopiada, esperado, nome);
    EXPECT_EQ(mapeada, copiada) << "the two ways of reading back disagree";
    return mapeada && copiada;
  }
  bool ConfereLendo(kit::FormaDeLeitura forma, const Compactado& esperado,
                    const std::string& nome) {
    try {
      kit::VerificaZip(destino, nome, esperado, fila, forma);
      return true;
    } catch (const kit::ErroKit& erro) {
      EXPECT_EQ(erro.resultado, kit::kZipNaoConfere);
      return false;
    }
  }

  PastaTemporaria pasta;
  std::string dados;
  const std::filesystem::path zip = pasta / "DADOS.zip";
  kit::FilaTarefas fila{4};
  int origem = -1;
  int destino = -1;
  Compactado escrito;
};

TEST_F(VerificaZipTest, ArquivoComoFoiEscritoConfere) {
  ASSERT_EQ(escrito.trechos.size(), 4u);
  EXPECT_TRUE(Confere(escrito));
  EXPECT_TRUE(UnzipAceita(zip));
}

TEST_F(VerificaZipTest, DiferencaDoQueFoiEscritoEhApontada) {
  const struct {
    const char* caso;
    std::function<void(Compactado&)> altera;
  } casos[] = {
      {"CRC do todo", [](Compactado& c) { c.crc ^= 1; }},
      {"tamanho original", [](Compactado& c) { c.original += 1; }},
      {"CRC de um trecho", [](Compactado& c) { c.trechos[1].crc ^= 1; }},
      {"bytes de um trecho a mais",
       [](Compactado& c) {
         c.trechos[1].original -= 1;
         c.trechos[2].original += 1;
       }},
      {"fronteira deslocada",
       [](Compactado& c) {
         c.trechos[0].compactado += 1;
         c.trechos[1].compactado -= 1;
       }},
      {"trecho final perdido", [](Compactado& c) { c.trechos.pop_back(); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    Compactado esperado = escrito;
    caso.altera(esperado);
    EXPECT_FALSE(Confere(esperado));
  }
  EXPECT_FALSE(Confere(escrito, "OUTRO.mdb"));
}

TEST_F(VerificaZipTest, ByteTrocadoNoDiscoEhApontado) {
  TrocaByte(static_cast<off_t>(escrito.compactado / 2));
  EXPECT_FALSE(Confere(escrito));
}

// The check made while the archive is written, chunk by chunk as the writes
// reach the file, passes the archive as written, and fails it when a write
// goes back over data it may already have read.
TEST_F(VerificaZipTest, ConferenciaDuranteAGravacaoAcompanhaAsEscritas) {
  const std::string bytes = DadosDeTeste(5 * kTamanhoTrecho + 321, 9);
  for (const bool reescreve : {false, true}) {
    SCOPED_TRACE(reescreve ? "dados reescritos depois" : "como foi escrito");
    Abre(bytes);
    kit::VerificacaoDoZip verificacao(destino, fila);
    Grava(bytes, &verificacao);
    ASSERT_EQ(escrito.trechos.size(), 6u);
    if (reescreve) {
      // Where the data begin: the local header's fixed part, its name and
      // its extra field.
      unsigned char cabecalho[30];
      ASSERT_EQ(pread(destino, cabecalho, sizeof cabecalho, 0), 30);
      const uint64_t inicio =
          30u + (cabecalho[26] | cabecalho[27] << 8) + (cabecalho[28] | cabecalho[29] << 8);
      verificacao.Escrito(inicio + escrito.trechos[0].compactado + 100, 10);
    }
    bool confere = true;
    try {
      verificacao.Conclui("QUEL_DAT.mdb", escrito);
    } catch (const kit::ErroKit& erro) {
      EXPECT_EQ(erro.resultado, kit::kZipNaoConfere);
      confere = false;
    }
    EXPECT_EQ(confere, !reescreve);
    EXPECT_TRUE(UnzipAceita(zip));
  }
}

// Noise as an encrypted page looks: no two runs alike.
std::string Ruido(size_t tamanho, unsigned semente) {
  std::mt19937 sorte(semente);
  std::string r(tamanho, '\0');
  for (char& c : r) c = static_cast<char>(sorte());
  return r;
}

// A chunk of noise goes out stored, a chunk of text compressed; a changed
// byte in either is noticed.
TEST_F(VerificaZipTest, TrechoGuardadoETrechoComprimidoSaoConferidos) {
  const std::string ruido = Ruido(kTamanhoTrecho, 7);
  Grava(ruido + DadosDeTeste(kTamanhoTrecho, 3) + Ruido(5000, 8));
  ASSERT_EQ(escrito.trechos.size(), 3u);
  EXPECT_TRUE(escrito.trechos[0].guardado);
  EXPECT_FALSE(escrito.trechos[1].guardado);
  EXPECT_TRUE(escrito.trechos[2].guardado);
  ASSERT_TRUE(Confere(escrito));

  // Where the entry's data begins: before the first noise bytes, behind the
  // five-byte header of the first stored block.
  const std::string arquivo = LeArquivo(zip);
  const size_t achado = arquivo.find(ruido.substr(0, 64));
  ASSERT_NE(achado, std::string::npos);
  const off_t inicio = static_cast<off_t>(achado - 5);
  const struct {
    const char* caso;
    off_t onde;
  } casos[] = {
      {"no trecho guardado", inicio + 1000},
      {"no trecho comprimido",
       inicio + escrito.trechos[0].compactado + escrito.trechos[1].compactado / 2},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TrocaByte(caso.onde);
    EXPECT_FALSE(Confere(escrito));
    TrocaByte(caso.onde);
    EXPECT_TRUE(Confere(escrito));
  }
}

}  // namespace
}  // namespace tavo::teste
