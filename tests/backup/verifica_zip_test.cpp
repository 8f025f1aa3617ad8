// The read-back check of the compression library, on archives written by
// the library and then altered: it must notice any difference.

#include "backup/kit/verifica_zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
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
  VerificaZipTest() {
    EscreveArquivo(pasta / "QUEL_DAT.mdb", dados);
    origem = open((pasta / "QUEL_DAT.mdb").c_str(), O_RDONLY);
    destino = open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    escrito = kit::GravaZip(origem, {"QUEL_DAT.mdb", 0, dados.size()}, 3, fila, destino);
  }
  ~VerificaZipTest() override {
    close(origem);
    close(destino);
  }

  bool Confere(const Compactado& esperado, const std::string& nome = "QUEL_DAT.mdb") {
    try {
      kit::VerificaZip(destino, nome, esperado, fila);
      return true;
    } catch (const kit::ErroKit& erro) {
      EXPECT_EQ(erro.resultado, kit::kZipNaoConfere);
      return false;
    }
  }

  PastaTemporaria pasta;
  const std::string dados = DadosDeTeste(3 * kTamanhoTrecho + 999);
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
  const off_t meio = static_cast<off_t>(escrito.compactado / 2);
  unsigned char byte = 0;
  ASSERT_EQ(pread(destino, &byte, 1, meio), 1);
  byte ^= 0x10;
  ASSERT_EQ(pwrite(destino, &byte, 1, meio), 1);
  EXPECT_FALSE(Confere(escrito));
}

}  // namespace
}  // namespace tavo::teste
