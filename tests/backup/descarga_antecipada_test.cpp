// The flushes made while the archive is still being written: an error one
// of them meets fails the archive, since the final flush may no longer
// report it.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// A device that takes every write and cannot be flushed, so that only the
// flushes fail.
struct SemDescarga {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ~SemDescarga() { close(fd); }
};

TEST(DescargaAntecipadaTest, FalhaDeUmaDescargaDuranteAGravacaoFalhaOArquivo) {
  // Noise, so that the archive is as large as the file: several batches.
  std::string dados(40u << 20, '\0');
  std::mt19937_64 gerador(7);
  for (size_t i = 0; i + 8 <= dados.size(); i += 8) {
    const uint64_t v = gerador();
    dados.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
  }
  PastaTemporaria pasta;
  EscreveArquivo(pasta / "QUEL_DAT.mdb", dados);
  const int origem = open((pasta / "QUEL_DAT.mdb").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(origem, 0);
  SemDescarga destino;
  ASSERT_GE(destino.fd, 0);
  ASSERT_NE(fdatasync(destino.fd), 0);
  kit::FilaTarefas fila{4};
  try {
    kit::GravaZip(origem, {"QUEL_DAT.mdb", 0, dados.size()}, 3, fila, destino.fd);
    ADD_FAILURE() << "a gravação terminou sem acusar a descarga que falhou";
  } catch (const kit::ErroKit& erro) {
    EXPECT_EQ(erro.resultado, kit::ResultadoDaGravacao(EINVAL));
  }
  close(origem);
}

}  // namespace
}  // namespace tavo::teste
