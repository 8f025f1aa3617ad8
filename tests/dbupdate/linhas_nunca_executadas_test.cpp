/*
 * Checks the search for script lines that will never run, first against lists written by hand and
 * then against the runner itself on the same file. Each statement inserts its own line number, so
 * the table shows which lines ran, and each must be either there or named by the search. A last
 * test fixes the wording of the messages built from the result.
 */
#include "dbupdate/linhas_nunca_executadas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dbupdate/executa_script_versao.h"
#include "platform/texto.h"
#include "tests/dbupdate/ambiente_banco.h"

namespace tavo {
namespace {

using teste::AmbienteBanco;

// A script whose every statement line inserts its own line number, so that
// what the runner really sent can be read back from the table.
struct Caso {
  const char* nome;
  std::vector<std::string> linhas;  // joined with CR LF, the last one too
  // Number of the first empty line, counted from 1, or 0 when there is none.
  int linhaVazia;
  // Lines of text that no GO follows before the script ends, whether at the end of the file or at
  // the empty line. Blank lines and comments are left out.
  std::vector<int> semGoNoFim;
  // Here a GO line counts too, since it is never read either.
  std::vector<int> depoisDaLinhaVazia;
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

// "I" on a line stands for the statement that inserts that line's number.
std::string Script(const std::vector<std::string>& linhas) {
  std::string texto;
  for (size_t i = 0; i < linhas.size(); ++i)
    texto +=
        Replace(linhas[i], "I", "INSERT INTO t VALUES (" + std::to_string(i + 1) + ");") + "\r\n";
  return texto;
}

class LinhasNuncaExecutadasTest : public ::testing::TestWithParam<Caso> {};

TEST_P(LinhasNuncaExecutadasTest, AchaExatamenteAsLinhasQueORunnerNaoExecuta) {
  const Caso& c = GetParam();
  AmbienteBanco amb;
  amb.CriaBanco("CREATE TABLE t (a);");
  amb.EscreveNoPrograma("2005.3.txt", Script(c.linhas));

  std::unique_ptr<LeitorTexto> leitor = amb.fso().OpenTextFile("C:\\pacote\\2005.3.txt");
  const LinhasNuncaExecutadas achadas = ProcuraLinhasNuncaExecutadas(*leitor);
  EXPECT_EQ(achadas.linhaVazia, c.linhaVazia);
  EXPECT_EQ(achadas.semGoNoFim, c.semGoNoFim);
  EXPECT_EQ(achadas.depoisDaLinhaVazia, c.depoisDaLinhaVazia);
  EXPECT_EQ(achadas.Nenhuma(), c.semGoNoFim.empty() && c.depoisDaLinhaVazia.empty());

  // The runner itself, on the same file: a statement line ran exactly when
  // the lint did not name it.
  Programa& p = amb.p;
  // Lines left unexecuted are no failure to the runner, so it returns an empty block in all these
  // cases.
  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "");
  std::set<int> executadas;
  for (const std::string& v : amb.Consulta("SELECT a FROM t")) executadas.insert(std::stoi(v));
  std::set<int> nomeadas(c.semGoNoFim.begin(), c.semGoNoFim.end());
  nomeadas.insert(c.depoisDaLinhaVazia.begin(), c.depoisDaLinhaVazia.end());
  for (size_t i = 0; i < c.linhas.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    // GO, "GO;", comments and blanks insert nothing, so the table cannot tell about them.
    if (c.linhas[i].find('I') == std::string::npos) continue;
    // Both counts are 0 or 1, so being unequal means exactly one of the sets holds the line.
    EXPECT_NE(executadas.count(n), nomeadas.count(n)) << "linha " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LinhasNuncaExecutadasTest,
    ::testing::Values(
        Caso{"TudoComGo", {"I", "  I  ", "GO", "* comentário", "I", "go"}, 0, {}, {}},
        Caso{"DepoisDoUltimoGo", {"I", "GO", "I", "   ", "I"}, 0, {3, 5}, {}},
        Caso{"LinhaVaziaAntesDoGo", {"I", "", "GO", "I", "GO"}, 2, {1}, {3, 4, 5}},
        Caso{"LinhaVaziaDepoisDeUmLote", {"I", "GO", "", "* nota", "I", "GO"}, 3, {}, {5, 6}},
        Caso{"SoBrancosNaoEncerram", {"I", "  ", "\tI", "GO"}, 0, {}, {}},
        Caso{"GoComPontoEVirgulaNaoEGo", {"I", "GO;", "I"}, 0, {1, 2, 3}, {}},
        Caso{"PrimeiraLinhaVazia", {"", "I", "GO"}, 1, {}, {2, 3}},
        Caso{"ComentariosDepoisDoUltimoGoNaoContam", {"I", "GO", "* fim", "   "}, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DescreveLinhasNuncaExecutadas, NomeiaOScriptEAsLinhasEmIntervalos) {
  LinhasNuncaExecutadas l;
  EXPECT_TRUE(DescreveLinhasNuncaExecutadas("2005.4.txt", l).empty());
  l.linhaVazia = 3;
  l.semGoNoFim = {1, 2};
  // Three neighbours become a range, "4 a 6", while the pair 1, 2 above stays a list.
  l.depoisDaLinhaVazia = {4, 5, 6, 9};
  const std::vector<std::string> textos = DescreveLinhasNuncaExecutadas("2005.4.txt", l);
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[0],
            "Script 2005.4.txt: linhas 1, 2 não chega(m) a um GO antes da linha vazia 3, que "
            "encerra o script: nunca será(ão) executada(s).");
  EXPECT_EQ(textos[1],
            "Script 2005.4.txt: a linha 3 está vazia e encerra o script; linhas 4 a 6, 9 depois "
            "dela nunca será(ão) lida(s) nem executada(s).");
}

}  // namespace
}  // namespace tavo
