// The rehearsal on a file system that shares blocks between files (XFS
// made with reflink), its temporary folder on the database's own file
// system: the copy shares the database's blocks while the versions write
// into it, and the database, its modification time and the whole drive are
// exactly as before, the copy gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/processo_em_curso.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

ResultadoProcesso Roda(const std::vector<std::string>& argv) {
  return ExecutaProcesso(argv, {}, {}, {}, std::chrono::seconds(120));
}

// An XFS file system that shares blocks, in an image file mounted through
// a loop device.
class ImagemXfs {
 public:
  explicit ImagemXfs(const fs::path& pasta) : arquivo_(pasta / "xfs.img"), ponto_(pasta / "xfs") {
    fs::create_directories(ponto_);
    if (::geteuid() != 0) {
      motivo_ = "montar uma imagem pede o superusuário";
      return;
    }
    if (Roda({"sh", "-c", "command -v mkfs.xfs"}).status != 0) {
      motivo_ = "falta mkfs.xfs (xfsprogs)";
      return;
    }
    if (Roda({"truncate", "-s", "600M", arquivo_.string()}).status != 0 ||
        Roda({"mkfs.xfs", "-q", "-f", "-m", "reflink=1", arquivo_.string()}).status != 0) {
      motivo_ = "mkfs.xfs não pôde fazer a imagem";
      return;
    }
    const auto r = Roda({"mount", "-o", "loop", arquivo_.string(), ponto_.string()});
    if (r.status != 0) {
      motivo_ = "a imagem não pôde ser montada: " + r.erros;
      return;
    }
    montada_ = true;
  }
  ~ImagemXfs() {
    if (montada_) Roda({"umount", "-l", ponto_.string()});
  }
  ImagemXfs(const ImagemXfs&) = delete;
  ImagemXfs& operator=(const ImagemXfs&) = delete;

  bool pronta() const { return montada_; }
  const std::string& motivo() const { return motivo_; }
  const fs::path& ponto() const { return ponto_; }

 private:
  fs::path arquivo_, ponto_;
  std::string motivo_;
  bool montada_ = false;
};

// The temporary folder of this test process, for what is made below it
// (the school, the rehearsal's temporary folder), put back at the end.
class TemporariaDoTeste {
 public:
  explicit TemporariaDoTeste(const fs::path& pasta) {
    if (const char* v = std::getenv("TMPDIR")) antes_ = v;
    ::setenv("TMPDIR", pasta.c_str(), 1);
  }
  ~TemporariaDoTeste() {
    if (antes_)
      ::setenv("TMPDIR", antes_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TemporariaDoTeste(const TemporariaDoTeste&) = delete;
  TemporariaDoTeste& operator=(const TemporariaDoTeste&) = delete;

 private:
  std::optional<std::string> antes_;
};

TEST(EnsaioBlocosCompartilhados, CopiaPartilhaOsBlocosEOBancoFicaIntacto) {
  PastaTemporaria fora;
  ImagemXfs imagem(fora.caminho());
  if (!imagem.pronta()) GTEST_SKIP() << imagem.motivo();
  TemporariaDoTeste temporariaDoTeste(imagem.ponto());
  EscolaDeTeste e;
  // 2005.2 writes into the copy; 2005.3 keeps the engine busy long enough
  // to look at the database's blocks meanwhile.
  const fs::path pacote = e.MontaPacote(
      "pacote",
      {{"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"},
       {"2005.3.txt",
        "INSERT INTO AVE_AVISO WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 30000000) SELECT count(*) FROM n\r\nGO\r\n"}},
      kControleDuasVersoes);
  PastaTemporaria temporaria, saidas;
  const auto antes = FotografiaDaArvore(e.unidadeC());

  ProcessoEmCurso ensaio({(pacote / "AtualizaTavo").string(), "--ensaiar"},
                         {{"ATUALIZATAVO_CONFIG", e.ArquivoDeConfiguracao()},
                          {"TMPDIR", temporaria.caminho().string()},
                          {"DISPLAY", ""}},
                         saidas.caminho());
  ASSERT_TRUE(ensaio.EsperaAte([&] { return Contem(ensaio.Saida(), "[ok] Versão 2005.2: "); },
                               std::chrono::seconds(60)))
      << ensaio.Saida() << ensaio.Erros();
  // While the copy exists, the database's blocks are shared with it.
  const auto extensoes = Roda({"filefrag", "-v", e.banco().string()});
  EXPECT_TRUE(Contem(extensoes.saida, "shared")) << extensoes.saida;

  EXPECT_EQ(ensaio.Espera(), 0) << ensaio.Saida() << ensaio.Erros();
  EXPECT_TRUE(Contem(ensaio.Saida(), "[ok] Versão 2005.3: ")) << ensaio.Saida();
  EXPECT_TRUE(fs::is_empty(temporaria.caminho()));
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
  const auto depois = Roda({"filefrag", "-v", e.banco().string()});
  EXPECT_FALSE(Contem(depois.saida, "shared")) << depois.saida;
}

}  // namespace
}  // namespace tavo::teste
