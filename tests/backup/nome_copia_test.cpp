#include "backup/nome_copia.h"

#include <gtest/gtest.h>

#include <string>

namespace tavo {
namespace {

// The one rule the restore, the list of backups and the index's following
// of the kit's renames all recognise an archive by.
TEST(EhNomeDeCopiaDoBanco, PrefixoAlgoDepoisEZipEmQualquerCaixa) {
  const struct {
    const char* nome;
    bool copia;
  } casos[] = {
      {"DADOS_2005.1.x_06122007.zip", true},
      {"DADOS_2005.1.x_06122007.1.zip", true},  // moved aside by the kit
      {"DADOS_x.ZIP", true},
      {"DADOS_x.Zip", true},
      {"DADOS_.zip", false},  // nothing between the prefix and the extension
      {"DADOS_", false},
      {"dados_x.zip", false},  // the prefix is exact
      {"xDADOS_x.zip", false},
      {"DADOS_x.zip.novo", false},
      {"DADOS_x", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(EhNomeDeCopiaDoBanco(c.nome), c.copia) << c.nome;
}

}  // namespace
}  // namespace tavo
