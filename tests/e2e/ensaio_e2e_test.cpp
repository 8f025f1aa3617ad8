// The rehearsal (--ensaiar) and the script lint through the installed
// program on real files: the rehearsal says what the update would do on
// this school's own data, byte for byte as the update then reports it,
// and changes nothing anywhere, the journal and the package included.

#include <gtest/gtest.h>

#include "tests/e2e/pacote_e2e.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

// The second pending version fails on this school's data: its table has
// no column `titulo`.
std::map<std::string, std::string> SegundaFalhaNosDados() {
  return {
      {"2005.2.txt",
       "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"
       "INSERT INTO AVE_AVISO VALUES (1)\r\nGO\r\n"},
      {"2005.3.txt",
       "UPDATE AVE_AVISO SET codigo = 2\r\nGO\r\n"
       "INSERT INTO AVE_AVISO (codigo, titulo) VALUES (3, 'aviso')\r\nGO\r\n"},
  };
}

TEST(EnsaioE2E, VersaoQueFalhariaDaOMesmoRelatorioDaAtualizacaoSemMudarNada) {
  EscolaDeTeste e;
  const fs::path pacote = e.MontaPacote("pacote", SegundaFalhaNosDados(), kControleDuasVersoes);
  const auto antes = FotografiaDaArvore(e.unidadeC());

  auto ensaio = e.ExecutaCom(pacote, {"--ensaiar"});
  EXPECT_EQ(ensaio.status, 1) << ensaio.saida << ensaio.erros;
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes) << "o ensaio mudou o disco";
  ExpectSemSenha(ensaio);
  // The check first, then each version.
  const size_t verificacao = ensaio.saida.find("Resultado: a atualização começaria sem problemas.");
  const size_t primeira = ensaio.saida.find("[ok] Versão 2005.2: ");
  const size_t segunda = ensaio.saida.find("[falha] Versão 2005.3: ");
  ASSERT_NE(verificacao, std::string::npos) << ensaio.saida;
  ASSERT_NE(primeira, std::string::npos) << ensaio.saida;
  ASSERT_NE(segunda, std::string::npos) << ensaio.saida;
  EXPECT_LT(verificacao, primeira);
  EXPECT_LT(primeira, segunda);
  EXPECT_TRUE(Contem(ensaio.saida, "Total: 1 versão(ões) aplicada(s) no ensaio;")) << ensaio.saida;
  EXPECT_TRUE(
      ensaio.saida.ends_with("Resultado do ensaio: a atualização pararia na versão "
                             "2005.3.\n"))
      << ensaio.saida;

  // The update itself, then: its report is the one the rehearsal gave.
  auto r = e.Executa(pacote);
  EXPECT_EQ(r.status, 1) << r.erros;
  ASSERT_FALSE(r.saida.empty());
  EXPECT_TRUE(Contem(ensaio.saida, "O relatório que a atualização mostraria:\n" + r.saida + "\n"))
      << ensaio.saida << "\n---\n"
      << r.saida;
  EXPECT_EQ(e.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
}

TEST(EnsaioE2E, NaPastaTemporariaNaoApagaScriptsNemArquivosEDaZero) {
  EscolaDeTeste e;
  const fs::path pacote =
      e.MontaPacote("Temp_Atualiza_Tavo",
                    {{"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"},
                     {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1)\r\nGO\r\n"}},
                    kControleDuasVersoes);
  const auto antes = FotografiaDaArvore(e.unidadeC());
  auto ensaio = e.ExecutaCom(pacote, {"--ensaiar"});
  EXPECT_EQ(ensaio.status, 0) << ensaio.saida << ensaio.erros;
  for (const char* linha : {"[ok] Ajustes fixos e versão instalada: ", "[ok] Versão 2005.2: ",
                            "[ok] Versão 2005.3: ", "Total: 2 versão(ões) aplicada(s) no ensaio;",
                            "Resultado do ensaio: as versões seriam aplicadas sem erros.\n"})
    EXPECT_TRUE(Contem(ensaio.saida, linha)) << linha << "\n" << ensaio.saida;
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes) << "o ensaio mudou o disco";
  EXPECT_EQ(e.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});
}

// Versions that would apply do not make an update that would succeed when
// the check found what would stop it first (here: no archiving library,
// so no backup).
TEST(EnsaioE2E, ImpedimentoDaVerificacaoDa1MesmoComVersoesBoas) {
  EscolaDeTeste e;
  const fs::path pacote =
      e.MontaPacote("pacote", {{"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"}},
                    "2005.2\r\n");
  fs::remove(pacote / "libazip32.so");
  const auto antes = FotografiaDaArvore(e.unidadeC());
  auto ensaio = e.ExecutaCom(pacote, {"--ensaiar"});
  EXPECT_EQ(ensaio.status, 1) << ensaio.saida << ensaio.erros;
  EXPECT_TRUE(Contem(ensaio.saida, "[impede] Biblioteca de compressão libazip32.so: "))
      << ensaio.saida;
  EXPECT_TRUE(Contem(ensaio.saida, "[ok] Versão 2005.2: ")) << ensaio.saida;
  EXPECT_TRUE(
      ensaio.saida.ends_with("Resultado do ensaio: as versões seriam aplicadas sem erros, "
                             "mas a verificação acima encontrou o que impediria a "
                             "atualização.\n"))
      << ensaio.saida;
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
}

TEST(EnsaioE2E, SemBancoNaoEnsaiaEDa2) {
  EscolaDeTeste e;
  const fs::path pacote = e.MontaPacote("pacote", SegundaFalhaNosDados(), kControleDuasVersoes);
  fs::remove(e.banco());
  const auto antes = FotografiaDaArvore(e.unidadeC());
  auto ensaio = e.ExecutaCom(pacote, {"--ensaiar"});
  EXPECT_EQ(ensaio.status, 2) << ensaio.saida << ensaio.erros;
  EXPECT_TRUE(ensaio.saida.ends_with("Resultado do ensaio: não foi possível ensaiar.\n"))
      << ensaio.saida;
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
}

// A version that rekeys the database leaves a file the next connection of
// the run cannot open: the update would show its box and end there. The
// rehearsal says the version went through, then the box's text, and
// nothing of a sequence that went on or of a report.
TEST(EnsaioE2E, CopiaQueDeixaDeAbrirNoMeioTerminaComoAAtualizacaoTerminaria) {
  EscolaDeTeste e;
  const fs::path pacote =
      e.MontaPacote("pacote",
                    {{"2005.2.txt", "PRAGMA rekey = 'outra-chave'\r\nGO\r\n"},
                     {"2005.3.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"}},
                    kControleDuasVersoes);
  const auto antes = FotografiaDaArvore(e.unidadeC());
  auto ensaio = e.ExecutaCom(pacote, {"--ensaiar"});
  EXPECT_EQ(ensaio.status, 2) << ensaio.saida << ensaio.erros;
  const size_t aplicada = ensaio.saida.find("[ok] Versão 2005.2: ");
  const size_t caixa = ensaio.saida.find("[erro] Não foi possivel abrir uma conexão com o 'Z:\\");
  ASSERT_NE(aplicada, std::string::npos) << ensaio.saida;
  ASSERT_NE(caixa, std::string::npos) << ensaio.saida;
  EXPECT_LT(aplicada, caixa);
  EXPECT_TRUE(Contem(ensaio.saida.substr(caixa),
                     "QUEL_DAT.mdb'.\r\nMotivo: Não foi possível abrir o banco de dados 'Z:\\"))
      << ensaio.saida;
  for (const char* ausente : {"Versão 2005.3", "[falha]", "O relatório", "Total:"})
    EXPECT_FALSE(Contem(ensaio.saida, ausente)) << ausente << "\n" << ensaio.saida;
  EXPECT_TRUE(ensaio.saida.ends_with("Resultado do ensaio: não foi possível ensaiar.\n"))
      << ensaio.saida;
  EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes) << "o ensaio mudou o disco";
  EXPECT_EQ(e.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});
}

// Lines the runner never runs are named by both the check and the
// rehearsal; the update would still record the version.
TEST(EnsaioE2E, LinhasQueNuncaRodamSaoAvisoNaVerificacaoENoEnsaio) {
  EscolaDeTeste e;
  const fs::path pacote = e.MontaPacote(
      "pacote",
      {{"2005.2.txt",
        "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"
        "INSERT INTO AVE_AVISO VALUES (1)\r\nGO\r\nINSERT INTO AVE_AVISO VALUES (2)\r\n"},
       {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (3)\r\n\r\nGO\r\n"}},
      kControleDuasVersoes);
  const std::string depoisDoGo =
      "[aviso] Script 2005.2.txt: linha 5 vem(êm) depois do último GO: nunca será(ão) "
      "executada(s).\n";
  const std::string linhaVazia =
      "[aviso] Script 2005.3.txt: linha 1 não chega(m) a um GO antes da linha vazia 2, que "
      "encerra o script: nunca será(ão) executada(s).\n";
  const std::string depoisDaVazia =
      "[aviso] Script 2005.3.txt: a linha 2 está vazia e encerra o script; linha 3 depois dela "
      "nunca será(ão) lida(s) nem executada(s).\n";
  for (const char* opcao : {"--verificar", "--ensaiar"}) {
    SCOPED_TRACE(opcao);
    auto r = e.ExecutaCom(pacote, {opcao});
    EXPECT_EQ(r.status, 0) << r.saida << r.erros;
    for (const std::string& linha : {depoisDoGo, linhaVazia, depoisDaVazia})
      EXPECT_TRUE(Contem(r.saida, linha)) << linha << r.saida;
  }
}

}  // namespace
}  // namespace tavo::teste
