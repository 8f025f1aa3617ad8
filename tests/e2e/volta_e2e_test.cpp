// The way back through the installed program: the backups a run leaves
// (database and web files), their list, the restore of a chosen one, and
// the pruning of the oldest.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/pacote_e2e.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

std::map<std::string, std::string> ScriptsBons() {
  return {
      {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'Reuni\xE3o de pais')\r\nGO\r\n"},
  };
}

// The second version fails on this school's data.
std::map<std::string, std::string> SegundaFalha() {
  return {
      {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO tabela_inexistente VALUES (1)\r\nGO\r\n"},
  };
}

// Every entry of the web root but the database's and the backups' folders:
// its kind, mode, bytes and, for a file, its modification time.
std::map<std::string, std::string> RetratoDaRaizWeb(const fs::path& raiz) {
  std::map<std::string, std::string> retrato;
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), raiz).string();
    if (rel == "tavo/bd" || rel == "tavo/bkp_atualizacao") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    lstat(it->path().c_str(), &st);
    std::string e = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode))
      e += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
           " " + LeArquivo(it->path());
    retrato[rel] = e;
  }
  return retrato;
}

class VoltaE2E : public ::testing::Test {
 protected:
  // A package that replaces two files (one of them read-only) and creates a
  // file in an existing folder, an empty folder and a file two new folders
  // deep.
  fs::path Pacote(const std::map<std::string, std::string>& scripts, const std::string& nome) {
    const fs::path pacote = escola.MontaPacote(nome, scripts, kControleDuasVersoes);
    const fs::path novos = pacote / "Arquivos_Atualizados";
    EscreveArquivo(novos / "Tavo" / "config.asp", "configuração do pacote\r\n");
    EscreveArquivo(novos / "Tavo" / "Novo" / "Fundo" / "pagina.asp", "nova\r\n");
    return pacote;
  }

  std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    while (inicio < texto.size()) {
      const size_t fim = texto.find('\n', inicio);
      linhas.push_back(texto.substr(inicio, fim - inicio));
      if (fim == std::string::npos) break;
      inicio = fim + 1;
    }
    return linhas;
  }

  EscolaDeTeste escola;
};

TEST_F(VoltaE2E, FalhaNaSegundaVersaoERestaurarVoltaBancoEArquivosWeb) {
  chmod((escola.raizWeb() / "tavo" / "config.asp").c_str(), 0444);
  const fs::path pacote = Pacote(SegundaFalha(), "pacote");
  const std::string bancoAntes = LeArquivo(escola.banco());
  const auto webAntes = RetratoDaRaizWeb(escola.raizWeb());

  auto r = escola.Executa(pacote);
  ASSERT_EQ(r.status, 1) << r.erros;
  ASSERT_TRUE(Contem(r.saida, "ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.3")) << r.saida;
  ASSERT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
  ASSERT_NE(RetratoDaRaizWeb(escola.raizWeb()), webAntes);
  // The kept web files are a standard zip a person can open.
  const std::string zipWeb = "WEB_06122007-10000?-<processo>.zip";
  bool achou = false;
  for (const auto& e : fs::directory_iterator(escola.pastaBackup())) {
    const std::string nome = e.path().filename().string();
    EXPECT_EQ(nome.find(".guardados"), std::string::npos) << "links removed once the zip is whole";
    if (nome.rfind("WEB_06122007-10000", 0) == 0 && e.path().extension() == ".zip") {
      achou = true;
      auto unzip = ExecutaProcesso({"unzip", "-l", e.path().string()});
      if (unzip.status != 127 && unzip.status != -1) {
        EXPECT_EQ(unzip.status, 0) << unzip.erros;
        EXPECT_TRUE(Contem(unzip.saida, "tavo/index.asp")) << unzip.saida;
        EXPECT_TRUE(Contem(unzip.saida, "tavo/config.asp")) << unzip.saida;
      }
    }
  }
  EXPECT_TRUE(achou) << zipWeb;

  r = escola.ExecutaCom(pacote, {"--restaurar"}, "2007-12-06 11:00:00");
  ASSERT_EQ(r.status, 0) << r.erros;
  EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes) << "the database as it was";
  EXPECT_EQ(RetratoDaRaizWeb(escola.raizWeb()), webAntes)
      << "every web file, its mode and time as before; created files and folders gone";
  EXPECT_TRUE(Contem(r.saida,
                     " Arquivos web: 2 posto(s) de volta, 2 criado(s) pela atualização "
                     "removido(s), 3 pasta(s) criada(s) removida(s).\n"))
      << r.saida;
  EXPECT_TRUE(Contem(escola.Diario(),
                     "(a cópia da execução mais recente que mudou algo "
                     "(06/12/2007 10:00:0"))
      << escola.Diario();

  // Undone, the run is no longer what a restore without argument takes.
  auto lista = escola.ExecutaCom(pacote, {"--copias"});
  EXPECT_EQ(lista.status, 0) << lista.erros;
  EXPECT_TRUE(Contem(lista.saida, "desfeita por uma restauração em 06/12/2007 11:00:0"))
      << lista.saida;
  r = escola.ExecutaCom(pacote, {"--restaurar"}, "2007-12-06 11:05:00");
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_TRUE(Contem(r.saida, "As execuções desfeitas não mudaram arquivos web.") ||
              Contem(r.saida, "os arquivos web não foram mudados"))
      << r.saida;
  EXPECT_EQ(RetratoDaRaizWeb(escola.raizWeb()), webAntes);
  ExpectSemSenha(r);
}

// Three runs on one day: the first fails, the second applies both versions
// under the same installed label (the kit moves the first archive aside to
// ".1.zip"), the third has nothing to apply. The list tells each the truth.
TEST_F(VoltaE2E, CopiasDeTresExecucoesNoMesmoDiaEARestauracaoDeUmaDelas) {
  const std::string bancoAntes = LeArquivo(escola.banco());
  const auto webAntes = RetratoDaRaizWeb(escola.raizWeb());
  std::map<std::string, std::string> primeiraFalha = ScriptsBons();
  primeiraFalha["2005.2.txt"] = "INSERT INTO tabela_inexistente VALUES (1)\r\nGO\r\n";
  ASSERT_EQ(escola.Executa(Pacote(primeiraFalha, "pacote1"), "2007-12-06 10:00:00").status, 1);
  const fs::path pacote = Pacote(ScriptsBons(), "pacote2");
  ASSERT_EQ(escola.Executa(pacote, "2007-12-06 10:10:00").status, 0);
  ASSERT_EQ(escola.Executa(pacote, "2007-12-06 10:20:00").status, 0);

  auto r = escola.ExecutaCom(pacote, {"--copias"});
  ASSERT_EQ(r.status, 0) << r.erros;
  const auto linhas = Linhas(r.saida);
  ASSERT_EQ(linhas.size(), 4u) << r.saida;
  EXPECT_EQ(linhas[0],
            "Cópias de segurança em c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao, da mais recente "
            "à mais antiga:");
  struct Esperado {
    const char* inicio;
    const char* quando;  // the clock runs on from the moment given
    const char* meio;
  } esperados[] = {
      {"1. DADOS_2005.3.x_06122007.zip (", "execução de 06/12/2007 10:20:0",
       "; versão antes: 2005.3.x; versões aplicadas: nenhuma "
       "(sucesso); arquivos web: 4 guardado(s)"},
      {"2. DADOS_2005.1.x_06122007.zip (", "execução de 06/12/2007 10:10:0",
       "; versão antes: 2005.1.x; versões aplicadas: 2005.2, "
       "2005.3 (sucesso); arquivos web: 4 guardado(s)"},
      {"3. DADOS_2005.1.x_06122007.1.zip (", "execução de 06/12/2007 10:00:0",
       "; versão antes: 2005.1.x; versões aplicadas: nenhuma "
       "(relatório de erros); arquivos web: 2 guardado(s)"},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(linhas[i + 1].starts_with(esperados[i].inicio)) << linhas[i + 1];
    EXPECT_TRUE(Contem(linhas[i + 1], esperados[i].quando)) << linhas[i + 1];
    EXPECT_TRUE(Contem(linhas[i + 1], esperados[i].meio)) << linhas[i + 1];
  }
  // The first run created two files and three folders; the later ones
  // replaced what it had created.
  EXPECT_TRUE(Contem(linhas[3], "5 criado(s) pela cópia")) << linhas[3];
  EXPECT_TRUE(Contem(linhas[1], ", 0 criado(s) pela cópia")) << linhas[1];

  // The third of the list: the database before the first run, and the web
  // files before it, the later runs undone on the way.
  r = escola.ExecutaCom(pacote, {"--restaurar", "3"}, "2007-12-06 11:00:00");
  ASSERT_EQ(r.status, 0) << r.erros;
  EXPECT_TRUE(Contem(r.saida,
                     "restaurado da cópia DADOS_2005.1.x_06122007.1.zip (versão "
                     "2005.1.x)"))
      << r.saida;
  EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes);
  EXPECT_EQ(RetratoDaRaizWeb(escola.raizWeb()), webAntes);

  for (const char* fora : {"0", "5"}) {
    r = escola.ExecutaCom(pacote, {"--restaurar", fora});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(
        Contem(r.erros, std::string("não há a cópia ") + fora + " na lista de --copias (há 3)."))
        << r.erros;
  }
}

// Kept web files that cannot be read stop the restore before anything
// changes: the database and every web file as they were, no temporary
// file left beside a web file.
TEST_F(VoltaE2E, ArquivosWebGuardadosIlegiveisNaoMudamNada) {
  const fs::path pacote = Pacote(ScriptsBons(), "pacote");
  ASSERT_EQ(escola.Executa(pacote).status, 0);
  const std::string bancoDepois = LeArquivo(escola.banco());
  const auto webDepois = RetratoDaRaizWeb(escola.raizWeb());
  fs::path zipWeb;
  for (const auto& e : fs::directory_iterator(escola.pastaBackup()))
    if (e.path().filename().string().rfind("WEB_", 0) == 0 && e.path().extension() == ".zip")
      zipWeb = e.path();
  ASSERT_FALSE(zipWeb.empty());
  const std::string zipBom = LeArquivo(zipWeb);

  struct Caso {
    const char* nome;
    std::function<void()> estraga;
    const char* motivo;
  } casos[] = {
      {"zip removido", [&] { fs::remove(zipWeb); }, "não foram encontrados"},
      {"zip com o conteúdo alterado",
       [&] {
         // The end of the last entry: the files before it are prepared
         // first.
         std::string b = zipBom;
         const size_t fim = b.rfind(std::string("PK\x01\x02", 4));
         for (size_t i = fim - 8; i < fim - 2; ++i) b[i] ^= 0x21;
         EscreveArquivo(zipWeb, b);
       },
       "zip dos arquivos web WEB_"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.estraga();
    auto r = escola.ExecutaCom(pacote, {"--restaurar"});
    EscreveArquivo(zipWeb, zipBom);
    EXPECT_EQ(r.status, 2) << r.saida;
    EXPECT_TRUE(Contem(r.erros, "os arquivos web não podem ser postos de volta: ")) << r.erros;
    EXPECT_TRUE(Contem(r.erros, caso.motivo)) << r.erros;
    EXPECT_TRUE(LeArquivo(escola.banco()) == bancoDepois);
    EXPECT_EQ(RetratoDaRaizWeb(escola.raizWeb()), webDepois) << "no temporary file either";
  }
}

TEST_F(VoltaE2E, ManterPodaAsMaisAntigasDepoisDeUmaExecucaoQueTermina) {
  EscreveArquivo(escola.ArquivoDeConfiguracao(),
                 LeArquivo(escola.ArquivoDeConfiguracao()) + "[copias]\nmanter = 2\n");
  const fs::path pacote = Pacote(ScriptsBons(), "pacote");
  auto conta = [&](const std::string& prefixo) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(escola.pastaBackup()))
      n += e.path().filename().string().rfind(prefixo, 0) == 0;
    return n;
  };
  ASSERT_EQ(escola.Executa(pacote, "2007-12-06 10:00:00").status, 0);
  ASSERT_EQ(escola.Executa(pacote, "2007-12-07 10:00:00").status, 0);
  EXPECT_EQ(conta("DADOS_"), 2u);
  ASSERT_EQ(escola.Executa(pacote, "2007-12-08 10:00:00").status, 0);
  EXPECT_EQ(conta("DADOS_"), 2u);
  EXPECT_FALSE(fs::exists(escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip"));
  EXPECT_TRUE(fs::exists(escola.pastaBackup() / "DADOS_2005.3.x_07122007.zip"));
  EXPECT_TRUE(fs::exists(escola.pastaBackup() / "DADOS_2005.3.x_08122007.zip"));
  EXPECT_EQ(conta("WEB_06122007"), 0u) << "its web files and list go with it";
  EXPECT_EQ(conta("WEB_08122007"), 2u) << "the zip and the list";
  EXPECT_TRUE(Contem(escola.Diario(), "] cópias removidas: DADOS_2005.1.x_06122007.zip ("))
      << escola.Diario();

  // A run that ends with a report prunes nothing.
  std::map<std::string, std::string> falha = ScriptsBons();
  falha["2005.4.txt"] = "INSERT INTO tabela_inexistente VALUES (1)\r\nGO\r\n";
  const fs::path outro = escola.MontaPacote("outro", falha, "2005.2\r\n2005.3\r\n2005.4\r\n");
  ASSERT_EQ(escola.Executa(outro, "2007-12-09 10:00:00").status, 1);
  EXPECT_EQ(conta("DADOS_"), 3u);
  auto r = escola.ExecutaCom(pacote, {"--copias"});
  EXPECT_EQ(Linhas(r.saida).size(), 4u) << r.saida;

  // Two more on one day: the kit moves the first archive aside, and the
  // pruning follows it there.
  ASSERT_EQ(escola.Executa(pacote, "2007-12-10 10:00:00").status, 0);
  ASSERT_EQ(escola.Executa(pacote, "2007-12-10 10:10:00").status, 0);
  EXPECT_EQ(conta("DADOS_"), 2u);
  r = escola.ExecutaCom(pacote, {"--copias"});
  const auto linhas = Linhas(r.saida);
  ASSERT_EQ(linhas.size(), 3u) << r.saida;
  EXPECT_TRUE(linhas[1].starts_with("1. DADOS_2005.3.x_10122007.zip (")) << linhas[1];
  EXPECT_TRUE(Contem(linhas[1], "execução de 10/12/2007 10:10:0")) << linhas[1];
  EXPECT_TRUE(linhas[2].starts_with("2. DADOS_2005.3.x_10122007.1.zip (")) << linhas[2];
  EXPECT_TRUE(Contem(linhas[2], "execução de 10/12/2007 10:00:0")) << linhas[2];
}

}  // namespace
}  // namespace tavo::teste
