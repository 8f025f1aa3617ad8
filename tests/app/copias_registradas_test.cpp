#include "app/copias_registradas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The index follows an archive the kit moved aside by its identity, but
// only to a name the restore and the list of backups also take for one.
TEST(SegueRenomeacoes, SoParaNomesDeCopia) {
  const struct {
    const char* novoNome;
    bool segue;
  } casos[] = {
      {"DADOS_2005.1.x_06122007.1.zip", true},
      {"DADOS_2005.1.x_06122007.3.ZIP", true},
      {"guardado.zip", false},
      {"DADOS_.zip", false},
  };
  const std::string original = "DADOS_2005.1.x_06122007.zip";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.novoNome);
    teste::PastaTemporaria pasta;
    teste::EscreveArquivo(pasta / original, "arquivo");
    CopiasRegistradas indice = CopiasRegistradas::Le(pasta.caminho());
    CopiaRegistrada copia;
    copia.execucao = "06122007-100000-1";
    copia.arquivo = original;
    ASSERT_TRUE(IdentidadeDoArquivo(pasta / original, copia.dispositivo, copia.inode));
    indice.copias().push_back(copia);

    fs::rename(pasta / original, pasta / c.novoNome);
    indice.SegueRenomeacoes();
    EXPECT_EQ(indice.Procura(copia.execucao)->arquivo, c.segue ? c.novoNome : original);
    EXPECT_EQ(teste::LeArquivo(pasta / c.novoNome), "arquivo");
  }
}

}  // namespace
}  // namespace tavo
