// Past 4 GiB the archive's sizes need the zip64 fields. Reading 4 GiB back
// takes a standard reader seconds even when it is quick at it (Python's
// zipfile, where unzip -t takes three times as long), so the case is a
// program of its own under a label of its own; the test command runs it with
// the rest.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup/kit/deflate_paralelo.h"
#include "tests/backup/ferramentas_zip.h"
#include "tests/backup/kit_carregado.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {
namespace {

namespace fs = std::filesystem;

// A folder in memory where the system has one: the first read of a sparse
// file's holes on a disk file system costs seconds, in memory next to
// nothing.
struct PastaNaMemoria {
  PastaNaMemoria() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
      std::string modelo = "/dev/shm/tavo-teste-XXXXXX";
      if (mkdtemp(modelo.data())) caminho = modelo;
    }
  }
  ~PastaNaMemoria() {
    std::error_code ec;
    if (!caminho.empty()) fs::remove_all(caminho, ec);
  }
  fs::path caminho;
};

// A sparse file keeps the source cheap: zeros, with a few bytes near the
// end, which the kit compresses at its fastest level.
TEST(KitZip64Test, ArquivoAcimaDe4GiBUsaZip64) {
  PastaTemporaria pasta;
  PastaNaMemoria memoria;
  const fs::path banco =
      (memoria.caminho.empty() ? pasta.caminho() : memoria.caminho) / "QUEL_DAT.mdb";
  const fs::path zip = pasta / "DADOS_2005.0.0_06122007.zip";
  EscreveArquivo(banco, "");
  const uint64_t tamanho = (uint64_t{4} << 30) + kit::kTamanhoTrecho + 7;
  fs::resize_file(banco, tamanho);
  {
    FILE* f = std::fopen(banco.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, static_cast<long>(tamanho - 100), SEEK_SET);
    std::fputs("fim do banco", f);
    std::fclose(f);
  }
  ASSERT_EQ(CompactaPeloKit(KIT_AZIP32, banco, zip, 1), 0);
  // unzip reads the zip64 fields of the central directory; zipfile reads
  // the entry through its local header to its end and checks its CRC.
  EXPECT_EQ(EntradasDoZip(zip), std::vector<std::string>{"QUEL_DAT.mdb"});
  EXPECT_EQ(TamanhoDescompactado(zip), tamanho);
  EXPECT_EQ(BytesLidosPeloPython(zip, "QUEL_DAT.mdb"), tamanho);
}

}  // namespace
}  // namespace tavo::teste
