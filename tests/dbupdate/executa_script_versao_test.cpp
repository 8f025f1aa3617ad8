/*
 * Runs small version scripts through ExecutaScriptVersao against a test database and checks the
 * outcome from several sides: the returned block, the failure left in p.Err, the batches sent, the
 * rows left in t and whether the script file is still there. A typical test writes a script beside
 * the program, calls the runner with a version line and then reads the table back. The
 * table-driven cases fix how lines become batches and what a failure undoes. Later tests cover
 * deletion in the temporary install folder, version lines that point outside the program folder,
 * and the optional callback that records the version.
 */
#include "dbupdate/executa_script_versao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/falha.h"
#include "platform/texto.h"
#include "tests/dbupdate/ambiente_banco.h"
#include "tests/support/falha_de.h"

namespace tavo {
namespace {

using teste::AmbienteBanco;
using Linhas = std::vector<std::string>;

// First line of an error block for this version. The runner builds it from the first two
// components of the version line, so 2005.3.x is expected to give this same header.
const std::string kCabecalho = ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.3\r\n";

class ScriptVersao : public ::testing::Test {
 protected:
  // Table u exists for the trigger in GatilhoComBeginEEnd, which needs somewhere to insert; the
  // assertions read only t.
  ScriptVersao() : amb(/*gravaExecucoes=*/true) {
    amb.CriaBanco("CREATE TABLE t (a); CREATE TABLE u (a);");
  }
  // Ordering by rowid returns the rows as they were inserted, so a result of 1, 2 also shows that
  // the batches ran in that order.
  Linhas ValoresDeT() const { return amb.Consulta("SELECT a FROM t ORDER BY rowid"); }

  AmbienteBanco amb;
  // Must stay declared after amb: members are initialised in declaration order and this reference
  // binds to a part of amb.
  Programa& p = amb.p;
};

// One script each: what reached the database, in order, and what the
// runner answered. "{erro}" in the block stands for the description of
// the failure the runner left current.
struct Caso {
  const char* nome;
  std::string script;
  // Batches exactly as sent, including the space the runner puts before each joined line. A final
  // "rollback" is the runner undoing an open transaction or a failed batch, not text from the
  // script.
  Linhas executados;
  // Empty means success; the test then also requires p.Err to hold no failure.
  std::string bloco;
  Linhas valoresDeT;
  // Expected number of times the runner yields to the window. In these cases it is one for each
  // line handled, comments and blank lines included, but not for the empty line that ends the
  // script or for a GO whose batch fails: LoteQueFalhaParaTudo reaches its fifth line, the failing
  // GO, and expects 4.
  int cessoes;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class TabelaDeScripts : public ScriptVersao, public ::testing::WithParamInterface<Caso> {};

TEST_P(TabelaDeScripts, ExecutaOsLotesERespondeOBloco) {
  const Caso& c = GetParam();
  amb.EscreveNoPrograma("2005.3.txt", c.script);

  const std::string bloco =
      ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3");

  EXPECT_EQ(amb.Executados(), c.executados);
  // The placeholder is filled in after the call because the description is only known once the
  // runner has failed. LoteQueFalhaTrazADescricaoDoBanco checks separately that this text comes
  // from the database.
  EXPECT_EQ(bloco, Replace(c.bloco, "{erro}", p.Err.Description()));
  // The block and p.Err must agree: a block without a current failure, or a failure without a
  // block, breaks the case.
  EXPECT_EQ((p.Err.Number() != 0), !c.bloco.empty());
  EXPECT_EQ(ValoresDeT(), c.valoresDeT);
  EXPECT_EQ(amb.janela.cessoes, c.cessoes);
  // The runner always leaves the connection closed.
  ASSERT_TRUE(p.banco.Conexao);
  EXPECT_NE(p.banco.Conexao->State(), adStateOpen);
}

// Each line loses its outer spaces and is appended behind one space, so "  insert into t" and "
// values (1)  " become " insert into t values (1)". A line of spaces adds nothing, but a tab is
// kept as text. GO alone on its line, in any case, sends what was collected, even when that is
// empty; "GO;" is ordinary text. A truly empty line ends the script and drops the unsent batch. No
// callback is passed here, so batches before a failing one stay in the table unless the script
// itself opened a transaction.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TabelaDeScripts,
    ::testing::Values(
        Caso{"ArquivoVazio", "", {}, "", {}, 0},
        Caso{"PrimeiraLinhaVaziaEncerra", "\r\ninsert into t values (1)\r\nGO\r\n", {}, "", {}, 0},
        Caso{"LinhasUnidasPorUmBrancoAFrente",
             "  insert into t\r\n   values (1)  \r\ngo\r\n",
             {" insert into t values (1)"},
             "",
             {"1"},
             3},
        Caso{"GoEmQualquerCaixaEComBrancos",
             "insert into t values (1)\r\nGo\r\ninsert into t values (2)\r\n   gO   \r\n",
             {" insert into t values (1)", " insert into t values (2)"},
             "",
             {"1", "2"},
             4},
        Caso{"GoSeguidoDeTextoEhTextoComum",
             "select 1\r\nGO;\r\nGO\r\n",
             {" select 1 GO;"},
             "",
             {},
             3},
        Caso{"LinhaDeBrancosNaoEncerra",
             "insert into t values (1);\r\n     \r\ninsert into t values (2);\r\nGO\r\n",
             {" insert into t values (1); insert into t values (2);"},
             "",
             {"1", "2"},
             4},
        Caso{"ComentariosMesmoDepoisDeBrancos",
             "* inclui um\r\n   * e outro\r\ninsert into t values (1)\r\nGO\r\n",
             {" insert into t values (1)"},
             "",
             {"1"},
             4},
        Caso{"TabulacaoNaoEhBranco", "select 1\r\n\t\r\nGO\r\n", {" select 1 \t"}, "", {}, 3},
        Caso{"LinhaVaziaNoMeioDescartaOLoteEmCurso",
             "insert into t values (1)\r\nGO\r\ninsert into t values (2)\r\n\r\n"
             "insert into t values (3)\r\nGO\r\n",
             {" insert into t values (1)"},
             "",
             {"1"},
             3},
        Caso{"TextoDepoisDoUltimoGoNaoRoda",
             "insert into t values (1)\r\nGO\r\ninsert into t values (2)",
             {" insert into t values (1)"},
             "",
             {"1"},
             3},
        Caso{"GoComLoteVazio", "GO\r\nGO\r\n", {"", ""}, "", {}, 2},
        Caso{"OutrosFinsDeLinha",
             "insert into t values (1)\rGO\ninsert into t values (2)\r\nGO",
             {" insert into t values (1)", " insert into t values (2)"},
             "",
             {"1", "2"},
             4},
        Caso{"LoteQueFalhaParaTudo",
             "insert into t values (1)\r\nGO\r\ninsert into nao_existe\r\nvalues (1)\r\nGO\r\n"
             "insert into t values (2)\r\nGO\r\n",
             {" insert into t values (1)", " insert into nao_existe values (1)", "rollback"},
             kCabecalho + "DESCRIÇÃO: {erro}\r\nSQL:  insert into nao_existe values (1)\r\n",
             {"1"},
             4},
        Caso{"RollbackDesfazATransacaoDoScript",
             "begin transaction\r\nGO\r\ninsert into t values (1)\r\nGO\r\n"
             "insert into nao_existe values (1)\r\nGO\r\n",
             {" begin transaction", " insert into t values (1)",
              " insert into nao_existe values (1)", "rollback"},
             kCabecalho + "DESCRIÇÃO: {erro}\r\nSQL:  insert into nao_existe values (1)\r\n",
             {},
             5},
        Caso{"TransacaoDeixadaAbertaFalhaAVersao",
             "insert into t values (1)\r\nGO\r\nbegin\r\nGO\r\ninsert into t values (2)\r\nGO\r\n",
             {" insert into t values (1)", " begin", " insert into t values (2)", "rollback"},
             kCabecalho +
                 "DESCRIÇÃO: O script 2005.3.txt terminou com uma transação aberta (BEGIN sem "
                 "COMMIT): ela foi desfeita e a versão não foi registrada.\r\n",
             {"1"},
             6},
        Caso{"TransacaoAbertaComTextoDepoisDoUltimoGo",
             "begin\r\nGO\r\ninsert into t values (2)\r\nGO\r\ncommit",
             {" begin", " insert into t values (2)", "rollback"},
             kCabecalho +
                 "DESCRIÇÃO: O script 2005.3.txt terminou com uma transação aberta (BEGIN sem "
                 "COMMIT): ela foi desfeita e a versão não foi registrada.\r\nSQL:  commit\r\n",
             {},
             5},
        Caso{"TransacaoDoProprioScriptConfirmadaSegueIgual",
             "begin\r\nGO\r\ninsert into t values (1)\r\nGO\r\ncommit\r\nGO\r\n",
             {" begin", " insert into t values (1)", " commit"},
             "",
             {"1"},
             6}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

// The table of cases compares the block with whatever description is current; this test pins that
// the description names the missing table.
TEST_F(ScriptVersao, LoteQueFalhaTrazADescricaoDoBanco) {
  amb.EscreveNoPrograma("2005.3.txt", "insert into nao_existe values (1)\r\nGO\r\n");
  ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3");
  EXPECT_NE(p.Err.Description().find("nao_existe"), std::string::npos) << p.Err.Description();
}

// The file name comes from the first two components, hence 2005.3.txt for 2005.3.x. The file is
// looked for before a connection is made, and the block has no SQL line because no batch text was
// collected.
TEST_F(ScriptVersao, ScriptAusenteNaoAbreConexao) {
  const std::string bloco =
      ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3.x");

  const std::string descricao = "O arquivio 2005.3.txt não foi encontrado.";
  EXPECT_EQ(bloco, kCabecalho + "DESCRIÇÃO: " + descricao + "\r\n");
  EXPECT_EQ(p.Err.Number(), numero::DoPrograma);
  EXPECT_EQ(p.Err.Description(), descricao);
  EXPECT_EQ(amb.ConexoesCriadas(), 0);
  EXPECT_TRUE(amb.Executados().empty());
}

// The script fails on purpose, since only a failure returns a block whose header can be checked.
// rfind with position 0 tests that the block starts with the header.
TEST_F(ScriptVersao, TerceiroComponenteNaoEntraNoNome) {
  amb.EscreveNoPrograma("2005.3.txt", "insert into nao_existe values (1)\r\nGO\r\n");
  const std::string bloco =
      ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3.x");
  EXPECT_EQ(bloco.rfind(kCabecalho, 0), 0u) << bloco;
}

// The script holds one byte per accented letter while the expected value is the same text in this
// source file's encoding, so the test passes only if the text is converted on its way to the
// database. When changing the literal, note that a hex escape swallows any following hex digit: a
// letter from a to f right after \xE7 would become part of it.
TEST_F(ScriptVersao, AcentosDeUmScriptWindows1252ChegamAoBanco) {
  // "Ação é útil" in Windows-1252.
  amb.EscreveNoPrograma("2005.3.txt", "insert into t values ('A\xE7\xE3o \xE9 \xFAtil')\r\nGO\r\n");
  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "");
  EXPECT_EQ(ValoresDeT(), Linhas{"Ação é útil"});
}

TEST_F(ScriptVersao, FalhaDepoisDoUltimoGoMostraOQueSobrou) {
  // A batch that fails after other text was collected: line 3 shows the
  // failing batch only, never the text of an earlier one.
  amb.EscreveNoPrograma("2005.3.txt",
                        "insert into t values (1)\r\nGO\r\ninsert into t values ('x'\r\nGO\r\n");
  const std::string bloco =
      ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3");
  // Two spaces follow "SQL:", one from the label and one that the batch itself starts with.
  EXPECT_EQ(bloco, kCabecalho + "DESCRIÇÃO: " + p.Err.Description() +
                       "\r\nSQL:  insert into t values ('x'\r\n");
}

// The temporary install folder removes each script once it ran through.
class PastaTemporariaDeInstalacao : public ScriptVersao,
                                    public ::testing::WithParamInterface<const char*> {};

TEST_P(PastaTemporariaDeInstalacao, ApagaOScriptQueRodouAteOFim) {
  amb.ProgramaEm(GetParam(), "temp_atualiza_tavo");
  amb.EscreveNoPrograma("2005.3.txt", "insert into t values (1)\r\nGO\r\n");
  amb.EscreveNoPrograma("2005.4.txt", "insert into t values (2)\r\nGO\r\n");
  // Takes away write permission so that the test also covers a read-only script, which must be
  // deleted like the others.
  std::filesystem::permissions(amb.NoPrograma("2005.4.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // This one fails, so it has to remain in the folder while the two that ran through are removed.
  amb.EscreveNoPrograma("2005.5.txt", "insert into nao_existe values (1)\r\nGO\r\n");

  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "");
  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.4"),
            "")
      << p.Err.Description();
  EXPECT_NE(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.5"),
            "");

  EXPECT_FALSE(std::filesystem::exists(amb.NoPrograma("2005.3.txt")));
  EXPECT_FALSE(std::filesystem::exists(amb.NoPrograma("2005.4.txt")));
  EXPECT_TRUE(std::filesystem::exists(amb.NoPrograma("2005.5.txt")));
  EXPECT_EQ(ValoresDeT(), (Linhas{"1", "2"}));
}

// The two spellings differ in letter case and in the closing backslash; both must be recognised as
// the temporary folder.
INSTANTIATE_TEST_SUITE_P(QualquerCaixa, PastaTemporariaDeInstalacao,
                         ::testing::Values("C:\\temp_atualiza_tavo", "c:\\TEMP_Atualiza_Tavo\\"));

// A script that leaves its transaction open fails like a failing batch:
// in the temporary folder it stays for the next run.
TEST_F(ScriptVersao, TransacaoAbertaNaPastaTemporariaDeixaOScript) {
  amb.ProgramaEm("C:\\temp_atualiza_tavo", "temp_atualiza_tavo");
  amb.EscreveNoPrograma("2005.3.txt", "begin\r\nGO\r\ninsert into t values (1)\r\nGO\r\n");
  EXPECT_NE(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "");
  EXPECT_TRUE(std::filesystem::exists(amb.NoPrograma("2005.3.txt")));
  // The insert did run, inside the transaction the script opened, and is gone because the runner
  // rolls back what was left open.
  EXPECT_TRUE(ValoresDeT().empty());
}

// The folder name only begins like the temporary one, so a comparison by prefix would wrongly
// delete the script.
TEST_F(ScriptVersao, ForaDaPastaTemporariaOScriptFica) {
  amb.ProgramaEm("C:\\temp_atualiza_tavo2", "temp_atualiza_tavo2");
  amb.EscreveNoPrograma("2005.3.txt", "insert into t values (1)\r\nGO\r\n");
  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "");
  EXPECT_TRUE(std::filesystem::exists(amb.NoPrograma("2005.3.txt")));
}

// A version line names a file beside the program, which the temporary
// install folder deletes afterwards; a line that could reach another folder
// fails its version and no file is read or removed.
class LinhaQueSaiDaPasta : public ScriptVersao,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(LinhaQueSaiDaPasta, FalhaSemTocarEmArquivo) {
  amb.ProgramaEm("C:\\temp_atualiza_tavo", "temp_atualiza_tavo");
  const std::string linha = GetParam();
  // What the line would name if it were taken as it stands.
  const std::string script = "insert into t values (1)\r\nGO\r\n";
  // Both decoys hold a script that would run, and the program sits in the folder where finished
  // scripts are deleted. A line that was let through could therefore show up as a row in t or as a
  // missing file.
  amb.EscreveNoPrograma("sub/2005.3.txt", script);
  teste::EscreveArquivo(amb.raiz() / "2005.3.txt", script);

  const std::string bloco =
      ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, linha);

  // The header repeats the components as written: "2005.3\x" splits into "2005" and "3\x". A new
  // parameter needs at least one dot, because partes[1] is read without a check.
  const auto partes = Split(linha, '.');
  EXPECT_EQ(bloco, ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO " + partes[0] + "." + partes[1] +
                       "\r\nDESCRIÇÃO: " + p.Err.Description() + "\r\n");
  EXPECT_NE(p.Err.Description().find(linha), std::string::npos) << p.Err.Description();
  // The line is refused before any connection is made, as with an absent script.
  EXPECT_EQ(amb.ConexoesCriadas(), 0);
  EXPECT_TRUE(ValoresDeT().empty());
  EXPECT_TRUE(std::filesystem::exists(amb.NoPrograma("sub/2005.3.txt")));
  EXPECT_TRUE(std::filesystem::exists(amb.raiz() / "2005.3.txt"));
}

// Covers both slashes, a leading backslash, a separator in the last component, and "c:2005.3",
// which has no slash but on Windows still names a place on drive c.
INSTANTIATE_TEST_SUITE_P(Separadores, LinhaQueSaiDaPasta,
                         ::testing::Values("sub\\2005.3", "sub/2005.3", "\\2005.3", "c:2005.3",
                                           "2005.3\\x"));

// One batch of 30,000 statements runs every one of them, once, in order.
TEST_F(ScriptVersao, UmLoteDeTrintaMilInstrucoes) {
  std::string script;
  for (int i = 1; i <= 30000; ++i)
    script += "insert into t values (" + std::to_string(i) + ");\r\n";
  script += "GO\r\n";
  amb.EscreveNoPrograma("2005.3.txt", script);

  EXPECT_EQ(ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3"),
            "")
      << p.Err.Description();
  // The sum is 30000 * 30001 / 2 = 450015000. Both the minimum and the maximum of rowid = a being
  // 1 means every row sits at its own number, which rules out a swapped, repeated or skipped
  // statement.
  EXPECT_EQ(amb.Consulta("SELECT count(*), sum(a), min(rowid = a), max(rowid = a) FROM t"),
            Linhas{"30000|450015000|1|1"});
}

// Whether the record goes in with the version's batches, in one
// transaction, or after a script that took the transactions into its own
// hands, each batch then taking effect by itself.
struct CasoTransacao {
  const char* nome;
  std::string script;
  // What EmTransacao() must answer on the connection while the callback runs.
  bool registroNaTransacaoDaVersao;
  Linhas valoresDeT;
};

void PrintTo(const CasoTransacao& c, std::ostream* os) {
  *os << c.nome;
}

class TransacaoDaVersao : public ScriptVersao,
                          public ::testing::WithParamInterface<CasoTransacao> {};

TEST_P(TransacaoDaVersao, ORegistroEntraNaTransacaoSoQuandoOScriptNaoAControla) {
  const CasoTransacao& c = GetParam();
  amb.EscreveNoPrograma("2005.3.txt", c.script);
  // Kept apart from emTransacao so that a false there means the callback ran outside a
  // transaction, not that it was never called.
  bool registrado = false;
  bool emTransacao = false;

  const std::string bloco = ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco,
                                                p.Err, "2005.3", [&](ConexaoBanco& conexao) {
                                                  registrado = true;
                                                  emTransacao = conexao.EmTransacao();
                                                });

  EXPECT_EQ(bloco, "") << p.Err.Description();
  EXPECT_TRUE(registrado);
  EXPECT_EQ(emTransacao, c.registroNaTransacaoDaVersao);
  EXPECT_EQ(ValoresDeT(), c.valoresDeT);
  ASSERT_TRUE(p.banco.Conexao);
  EXPECT_NE(p.banco.Conexao->State(), adStateOpen);
}

// What counts is real transaction control, not the word BEGIN: the one inside a trigger body and a
// savepoint both leave the version in the runner's transaction. In the savepoint case row 1 is
// undone by "rollback to s" and only 2 remains. VACUUM cannot run inside a transaction in SQLite,
// so that script runs without one, as does a script with its own BEGIN and COMMIT.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TransacaoDaVersao,
    ::testing::Values(
        CasoTransacao{"LotesComuns",
                      "insert into t values (1)\r\nGO\r\ninsert into t values (2)\r\nGO\r\n",
                      true,
                      {"1", "2"}},
        CasoTransacao{"GatilhoComBeginEEnd",
                      "create trigger g after insert on t begin insert into u values (new.a);"
                      " end;\r\nGO\r\ninsert into t values (3)\r\nGO\r\n",
                      true,
                      {"3"}},
        CasoTransacao{"SavepointDentroDaVersao",
                      "savepoint s; insert into t values (1); rollback to s; release s;\r\n"
                      "GO\r\ninsert into t values (2)\r\nGO\r\n",
                      true,
                      {"2"}},
        CasoTransacao{"VacuumQueNaoCorreNumaTransacao",
                      "insert into t values (1)\r\nGO\r\nvacuum\r\nGO\r\n"
                      "insert into t values (2)\r\nGO\r\n",
                      false,
                      {"1", "2"}},
        CasoTransacao{"BeginECommitDoProprioScript",
                      "insert into t values (1)\r\nGO\r\nbegin\r\nGO\r\n"
                      "insert into t values (2)\r\nGO\r\ncommit\r\nGO\r\n",
                      false,
                      {"1", "2"}}),
    [](const ::testing::TestParamInfo<CasoTransacao>& info) {
      return std::string(info.param.nome);
    });

// A record that fails undoes the version and goes to the caller; in the
// temporary folder the script stays, so that the next run has it.
TEST_F(ScriptVersao, RegistroQueFalhaDesfazAVersaoEDeixaOScript) {
  amb.ProgramaEm("C:\\temp_atualiza_tavo", "temp_atualiza_tavo");
  amb.EscreveNoPrograma("2005.3.txt",
                        "insert into t values (1)\r\nGO\r\ninsert into t values (2)\r\nGO\r\n");

  // A failing batch comes back as a block, but a failing record is thrown, so the test has to
  // catch it.
  const Falha falha = teste::FalhaDe([&] {
    ExecutaScriptVersao(p.banco, p.Fso, p.pastaPrograma, p.CaminhoBanco, p.Err, "2005.3",
                        [](ConexaoBanco&) { Levanta(numero::FalhaDoBanco, "sem registro"); });
  });

  EXPECT_EQ(falha.descricao(), "sem registro");
  // Both inserts had succeeded; they disappear because they shared one transaction with the
  // record.
  EXPECT_TRUE(ValoresDeT().empty()) << "nothing of the version stays";
  EXPECT_TRUE(std::filesystem::exists(amb.NoPrograma("2005.3.txt")));
  ASSERT_TRUE(p.banco.Conexao);
  EXPECT_FALSE(p.banco.Conexao->EmTransacao());
}

}  // namespace
}  // namespace tavo
