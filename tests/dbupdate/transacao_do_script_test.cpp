#include "dbupdate/transacao_do_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "tests/dbupdate/ambiente_banco.h"

namespace tavo {
namespace {

struct CasoLote {
  const char* lote;
  bool controla;
};

void PrintTo(const CasoLote& c, std::ostream* os) {
  *os << '"' << c.lote << '"';
}

class LoteQueControla : public ::testing::TestWithParam<CasoLote> {};

TEST_P(LoteQueControla, SoOInicioDeUmaInstrucaoConta) {
  EXPECT_EQ(LoteControlaTransacao(GetParam().lote), GetParam().controla) << GetParam().lote;
}

INSTANTIATE_TEST_SUITE_P(
    Lotes, LoteQueControla,
    ::testing::Values(
        // The statements that begin, end or undo a transaction, in any case
        // and wherever they stand among a batch's statements.
        CasoLote{" begin", true}, CasoLote{" BEGIN TRANSACTION", true},
        CasoLote{" begin immediate;", true}, CasoLote{" commit", true},
        CasoLote{" END TRANSACTION", true}, CasoLote{" rollback", true},
        CasoLote{" ROLLBACK TRANSACTION;", true},
        CasoLote{" insert into t values (1); commit; insert into t values (2)", true},
        CasoLote{" /* antes */ begin", true}, CasoLote{" -- nota\n begin", true},
        CasoLote{" create trigger g after insert on t begin select 1; end; commit", true},
        // And what cannot run inside a transaction, or runs otherwise there.
        CasoLote{" vacuum", true}, CasoLote{" PRAGMA foreign_keys = ON", true},
        CasoLote{" attach 'x.db' as x", true}, CasoLote{" select 1; detach x", true},
        // Words that only look like them: inside other statements, quotes,
        // comments and trigger bodies; savepoints nest inside the version.
        CasoLote{"", false}, CasoLote{" insert into t values ('begin; commit')", false},
        CasoLote{" select case when a then 1 end from t", false},
        CasoLote{" create trigger g after insert on t begin insert into u values (1); end", false},
        CasoLote{" CREATE TEMP TRIGGER g AFTER INSERT ON t BEGIN DELETE FROM u; END;", false},
        CasoLote{" savepoint s; rollback to s; release s", false},
        CasoLote{" ROLLBACK TRANSACTION TO SAVEPOINT s", false},
        CasoLote{" insert into \"commit\" values (1); select [begin] from x", false},
        CasoLote{" -- commit\n select 1 /* rollback */", false},
        CasoLote{" update t set fim = 1 where inicio = 0", false}));

TEST(ScriptQueControla, LeComAsRegrasDoExecutor) {
  teste::AmbienteBanco amb;
  struct {
    const char* script;
    bool controla;
  } casos[] = {
      {"insert into t values (1)\r\nGO\r\nbegin\r\nGO\r\n", true},
      {"insert into t values (1)\r\nGO\r\n", false},
      // What the runner never sends does not count: after an empty line,
      // after the last GO, and comment lines.
      {"insert into t values (1)\r\nGO\r\n\r\nbegin\r\nGO\r\n", false},
      {"insert into t values (1)\r\nGO\r\ncommit\r\n", false},
      {"* begin\r\nGO\r\n", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.script);
    amb.EscreveNoPrograma("2005.3.txt", c.script);
    std::unique_ptr<LeitorTexto> leitor = amb.fso().OpenTextFile("C:\\pacote\\2005.3.txt");
    EXPECT_EQ(ScriptControlaTransacao(*leitor), c.controla);
  }
}

}  // namespace
}  // namespace tavo
