/*
 * Runs AplicaAjustesFixos on a real database file and then compares what it left in the tables, in
 * p.Err and in the connection. A test builds its tables from the schema constants, or from
 * cut-down ones when a column or table has to be missing, makes the call, and reads the rows back
 * as text lines through a separate query on the file. Failures inside the call are not thrown but
 * left in p.Err, where the number 0 means success.
 */
#include "dbupdate/aplica_ajustes_fixos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbupdate/conexao.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "tests/dbupdate/ambiente_banco.h"
#include "tests/support/falha_de.h"

namespace tavo {
namespace {

using teste::AmbienteBanco;
using teste::InstanteLocal;
using Linhas = std::vector<std::string>;

// CODIGO of AVE_TURMA is no primary key, so SQLite also stores text such as '1 OR 1=1' in it.
// AVE_SERIE_TURMA numbers its own key, so tests insert only CODIGO_AVE_TURMA and repeat it to give
// a class several series.
const char* const kTurmas =
    "CREATE TABLE AVE_TURMA (CODIGO INTEGER, MULTISSERIADA TEXT);"
    "CREATE TABLE AVE_SERIE_TURMA (CODIGO INTEGER PRIMARY KEY, CODIGO_AVE_TURMA INTEGER);";
const char* const kAmbientes =
    "CREATE TABLE sia_ambiente_ue (codigo INTEGER, codigo_sia_unid_ensino INTEGER,"
    " codigo_sia_conj_ambiente INTEGER, codigo_sia_func_ambiente INTEGER, descricao TEXT,"
    " usuario_incl TEXT, data_hora_incl TEXT);"
    "CREATE TABLE SEG_usuarios_sistema (login TEXT, codigo_sia_unid_ensino INTEGER);";
// This table and the next already have the columns the adjustments would add. The type keeps the
// space in 'varchar (6)' because Colunas returns the declared text, which is compared literally.
const char* const kComponentes =
    "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER,"
    " codigo_matriz_curricular varchar (6));";
const char* const kDisciplinas =
    "CREATE TABLE APE_disciplinas (codigo INTEGER, nome TEXT, codigo_vul long);";

std::string Esquema() {
  return std::string(kTurmas) + kAmbientes + kComponentes + kDisciplinas;
}

class AjustesFixos : public ::testing::Test {
 protected:
  Linhas Flags() const {
    return amb.Consulta("SELECT CODIGO, MULTISSERIADA FROM AVE_TURMA ORDER BY CODIGO");
  }
  Linhas Ambientes() const {
    return amb.Consulta(
        "SELECT codigo_sia_unid_ensino, codigo, codigo_sia_conj_ambiente,"
        " codigo_sia_func_ambiente, descricao, usuario_incl, data_hora_incl"
        " FROM sia_ambiente_ue ORDER BY codigo_sia_unid_ensino");
  }
  // "name|type" of each column, in table order.
  Linhas Colunas(const std::string& tabela) const {
    Linhas colunas;
    for (const std::string& linha : amb.Consulta("PRAGMA table_info(" + tabela + ")")) {
      const auto campos = Split(linha, '|');  // cid|name|type|notnull|dflt_value|pk
      colunas.push_back(campos[1] + "|" + campos[2]);
    }
    return colunas;
  }
  // Everything the adjustments could touch, to compare two runs.
  Linhas Tudo() const {
    Linhas tudo = Flags();
    for (const auto& l : Ambientes()) tudo.push_back(l);
    for (const char* t : {"APE_comp_ensino_ue", "APE_disciplinas"})
      for (const auto& l : Colunas(t)) tudo.push_back(l);
    return tudo;
  }
  // ASSERT_TRUE leaves only this helper, which keeps the next line from going through an empty
  // Conexao; the calling test goes on but is marked as failed.
  void ConexaoFechada() const {
    ASSERT_TRUE(p.banco.Conexao);
    EXPECT_NE(p.banco.Conexao->State(), adStateOpen);
  }

  AmbienteBanco amb;
  Programa& p = amb.p;
};

// Only a NULL flag is filled: N for fewer than two series, S from two on. Class 1 has none and 2
// has one, so both get N; 3 has two and 17 has three, so both get S. Class 4 keeps its N despite
// two series, and 5 its S despite none.
TEST_F(AjustesFixos, FlagDaTurmaPelaContagemDeSeriesSoOndeFaltava) {
  amb.CriaBanco(Esquema() +
                "INSERT INTO AVE_TURMA VALUES (1, NULL), (2, NULL), (3, NULL), (4, 'N'),"
                " (5, 'S'), (17, NULL);"
                "INSERT INTO AVE_SERIE_TURMA (CODIGO_AVE_TURMA) VALUES (2), (3), (3), (4), (4),"
                " (17), (17), (17);"
                "INSERT INTO sia_ambiente_ue (codigo) VALUES (999);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(Flags(), (Linhas{"1|N", "2|N", "3|S", "4|N", "5|S", "17|S"}));
  EXPECT_EQ(p.Err.Number(), 0) << p.Err.Description();
  ConexaoFechada();
}

// Three users share unit 12, yet it gets a single row. Time parts are written without leading
// zeros, so 14:07:09 becomes 14:7:9. The failure on the NULL unit does not undo the rows of the
// other two.
TEST_F(AjustesFixos, AmbienteNaoInformadoUmPorUnidadeEUnidadeNulaSemLinha) {
  amb.CriaBanco(Esquema() +
                "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12), ('bia', 12), ('caio', 12),"
                " ('dani', NULL), ('edu', 7);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(Ambientes(), (Linhas{"7|999|1|27|Não Informada|SISTEMA|2024/3/5 14:7:9",
                                 "12|999|1|27|Não Informada|SISTEMA|2024/3/5 14:7:9"}));
  // The unit without a code got nothing, and that stays on record.
  EXPECT_NE(p.Err.Number(), 0);
  EXPECT_NE(p.Err.Description().find("nulo"), std::string::npos) << p.Err.Description();
  ConexaoFechada();
}

// The search for code 999 covers the whole table, not one unit: the row of unit 5 alone keeps 12
// and 7 from getting theirs.
TEST_F(AjustesFixos, UmAmbiente999EmQualquerUnidadeBastaParaTodas) {
  amb.CriaBanco(Esquema() +
                "INSERT INTO sia_ambiente_ue (codigo, codigo_sia_unid_ensino) VALUES (999, 5);"
                "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12), ('edu', 7);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(amb.Consulta("SELECT codigo_sia_unid_ensino FROM sia_ambiente_ue"), Linhas{"5"});
  EXPECT_EQ(p.Err.Number(), 0) << p.Err.Description();
}

// Hour 0 is a time like any other: the row keeps it.
TEST_F(AjustesFixos, NaHoraZeroGuardaAHora) {
  amb.relogio.instante = InstanteLocal(2024, 3, 5, 0, 30, 15);
  amb.CriaBanco(Esquema() + "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(amb.Consulta("SELECT data_hora_incl FROM sia_ambiente_ue"), Linhas{"2024/3/5 0:30:15"});
}

// A missing column is an expected answer here, not a failure of the run: it is added at the end of
// its table with its declared type, and p.Err must be back at 0 afterwards.
TEST_F(AjustesFixos, ColunasQueFaltamSaoIncluidasEOErroLimpo) {
  amb.CriaBanco(std::string(kTurmas) + kAmbientes +
                "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER);"
                "CREATE TABLE APE_disciplinas (codigo INTEGER, nome TEXT);"
                "INSERT INTO sia_ambiente_ue (codigo) VALUES (999);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(Colunas("APE_comp_ensino_ue"),
            (Linhas{"codigo_ape_comp_ensino|INTEGER", "codigo_matriz_curricular|varchar (6)"}));
  EXPECT_EQ(Colunas("APE_disciplinas"), (Linhas{"codigo|INTEGER", "nome|TEXT", "codigo_vul|long"}));
  EXPECT_EQ(p.Err.Number(), 0) << p.Err.Description();
}

// Without AVE_SERIE_TURMA there is nothing to count, so both flags stay NULL and do not turn into
// N. The later steps still run: unit 12 gets its row and APE_comp_ensino_ue grows from one column
// to two.
TEST_F(AjustesFixos, SemTabelaDeSeriesAsTurmasFicamEOsOutrosPassosValem) {
  amb.CriaBanco(std::string("CREATE TABLE AVE_TURMA (CODIGO INTEGER, MULTISSERIADA TEXT);") +
                kAmbientes + "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER);" +
                kDisciplinas +
                "INSERT INTO AVE_TURMA VALUES (1, NULL), (2, NULL);"
                "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(Flags(), (Linhas{"1|NULL", "2|NULL"}));
  EXPECT_EQ(amb.Consulta("SELECT codigo_sia_unid_ensino, codigo FROM sia_ambiente_ue"),
            Linhas{"12|999"});
  EXPECT_EQ(Colunas("APE_comp_ensino_ue").size(), 2u);
  ConexaoFechada();
}

// The probing select fails for a missing column and for a missing table alike, but only the first
// can be cured by adding a column. With the table itself absent, the error stays in p.Err.
TEST_F(AjustesFixos, SemTabelaDeDisciplinasAFalhaDaSondaFicaParaQuemChamou) {
  amb.CriaBanco(std::string(kTurmas) + kAmbientes +
                "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER);"
                "INSERT INTO AVE_TURMA VALUES (1, NULL);"
                "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);
  // Copied out now, because AbreConexao below is handed the same p.Err.
  const int32_t numeroAtual = p.Err.Number();
  const std::string descricaoAtual = p.Err.Description();

  // It is the probe's own failure, not that of an ALTER tried after it.
  const Falha daSonda = teste::FalhaDe([&] {
    // Repeats the select on the same database, so the expected wording comes from the provider and
    // not from a copy kept in the test.
    AbreConexao(p.banco, p.Err, p.CaminhoBanco);
    p.banco.provedor.NovoRecordset()->Open(
        "select codigo_vul from APE_disciplinas where codigo_vul=0", *p.banco.Conexao);
  });
  FechaConexao(p.banco);
  EXPECT_EQ(numeroAtual, numero::TabelaInexistente) << descricaoAtual;
  EXPECT_EQ(descricaoAtual, daSonda.descricao());
  EXPECT_TRUE(
      amb.Consulta("SELECT name FROM sqlite_master WHERE name = 'APE_disciplinas'").empty());
  // The work before the failed probe was committed all the same.
  EXPECT_EQ(Flags(), Linhas{"1|N"});
  EXPECT_EQ(Ambientes().size(), 1u);
  EXPECT_EQ(Colunas("APE_comp_ensino_ue").size(), 2u);
  ConexaoFechada();
}

TEST_F(AjustesFixos, SegundaExecucaoNaoMudaNada) {
  amb.CriaBanco(std::string(kTurmas) + kAmbientes +
                "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER);"
                "CREATE TABLE APE_disciplinas (codigo INTEGER);"
                "INSERT INTO AVE_TURMA VALUES (1, NULL), (2, NULL);"
                "INSERT INTO AVE_SERIE_TURMA (CODIGO_AVE_TURMA) VALUES (2), (2);"
                "INSERT INTO SEG_usuarios_sistema VALUES ('ana', 12), ('edu', 7);");
  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);
  ASSERT_EQ(p.Err.Number(), 0) << p.Err.Description();
  const Linhas depoisDaPrimeira = Tudo();
  ASSERT_EQ(Flags(), (Linhas{"1|N", "2|S"}));

  // One day later, so a row written again would carry another data_hora_incl and differ from the
  // first snapshot.
  amb.relogio.instante = InstanteLocal(2024, 3, 6, 10, 0, 0);
  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  EXPECT_EQ(Tudo(), depoisDaPrimeira);
  EXPECT_EQ(p.Err.Number(), 0) << p.Err.Description();
}

// The codes read from the database are values, never SQL; and as when
// they were pasted into the statement, only a number gets a row: a code
// that is a word or an expression gets none, a number written as text
// gets its number, and the refusal stays on record.
TEST_F(AjustesFixos, CodigosLidosDoBancoNaoViramSql) {
  // Pasted into an INSERT, the code of 'ana' would close the VALUES list and go on to delete the
  // classes. The INTEGER column stores '12' as the number 12 but keeps 'abc' as text.
  amb.CriaBanco(Esquema() +
                "INSERT INTO AVE_TURMA VALUES ('1 OR 1=1', NULL), (2, NULL);"
                "INSERT INTO AVE_SERIE_TURMA (CODIGO_AVE_TURMA) VALUES (2), (2);"
                "INSERT INTO SEG_usuarios_sistema VALUES"
                " ('ana', '1,999,1,27,''x'',''y'',''z''); DELETE FROM AVE_TURMA; --'),"
                " ('bia', 'abc'), ('caio', '12'), ('dani', -3), ('edu', 7);");

  AplicaAjustesFixos(p.banco, p.relogio, p.CaminhoBanco, p.Err);

  // SQLite sorts integers before text, so 2 comes first. Both classes are still there, and the one
  // whose code is an expression keeps its NULL flag.
  EXPECT_EQ(Flags(), (Linhas{"2|S", "1 OR 1=1|NULL"}));
  EXPECT_EQ(
      amb.Consulta("SELECT codigo_sia_unid_ensino, typeof(codigo_sia_unid_ensino),"
                   " descricao FROM sia_ambiente_ue ORDER BY codigo_sia_unid_ensino"),
      (Linhas{"-3|integer|Não Informada", "7|integer|Não Informada", "12|integer|Não Informada"}));
  EXPECT_EQ(p.Err.Number(), numero::ErroDeSintaxe) << p.Err.Description();
}

}  // namespace
}  // namespace tavo
