// The key is derived from the password once per update run and once per
// rehearsal: the program's first connection derives it, and the holder of
// the database (during the backup, or while the rehearsal copies it) is
// handed it instead of deriving its own. Every derivation of the
// real processes is counted by a library loaded into them.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/pacote_e2e.h"
#include "tests/e2e/processo.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

TEST(ChaveUnicaE2E, UmaDerivacaoPorExecucaoORetentorIncluido) {
  // The update, whose holder keeps the database still while the backup
  // archives it, and the rehearsal, whose holder keeps it still while it is
  // copied after the check has read it.
  struct Caso {
    const char* opcao;
    int status;
    const char* versaoDepois;
  } casos[] = {
      {"--sem-janela", 0, "2005.3.x"},
      {"--ensaiar", 0, "2005.1.x"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.opcao);
    EscolaDeTeste escola;
    const fs::path pacote =
        escola.MontaPacote("pacote",
                           {{"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"},
                            {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1)\r\nGO\r\n"}},
                           kControleDuasVersoes);
    PastaTemporaria pasta;
    const fs::path registro = pasta / "derivacoes.txt";
    auto r = ExecutaProcesso({(pacote / "AtualizaTavo").string(), caso.opcao},
                             {{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()},
                              {"ATUALIZATAVO_AGORA", "2007-12-06 10:00:00"},
                              {"DISPLAY", ""},
                              {"TMPDIR", pasta.caminho().string()},
                              {"LD_PRELOAD", TAVO_CONTA_DERIVACOES},
                              {"TAVO_CONTA_DERIVACOES", registro.string()}});
    ASSERT_EQ(r.status, caso.status) << r.saida << r.erros;
    EXPECT_EQ(escola.Sql("select versao from versao_tavo"),
              std::vector<std::string>{caso.versaoDepois});

    // The engine also derives a short key of a few rounds for its page
    // checks; a key from the password takes thousands.
    std::istringstream linhas(fs::exists(registro) ? LeArquivo(registro) : std::string());
    int doPrograma = 0, doRetentor = 0;
    std::string linha;
    while (std::getline(linhas, linha)) {
      const int rodadas = std::stoi(linha.substr(linha.rfind(' ') + 1));
      if (rodadas < 1000) continue;
      if (linha.find("--interno-retem-banco") != std::string::npos)
        ++doRetentor;
      else
        ++doPrograma;
    }
    EXPECT_EQ(doPrograma, 1) << "the program derives the key once";
    EXPECT_EQ(doRetentor, 0) << "the holder is handed the key";
  }
}

}  // namespace
}  // namespace tavo::teste
