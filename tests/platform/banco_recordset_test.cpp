/*
 * Exercises the connection and the record set handed out by ProvedorSqlcipher against a small
 * keyed database. The fixture creates the file, opens the connection and leaves the record set
 * closed, so each test opens it with its own query. Between them the tests pin down the value
 * types, the field lookup, the failure number for each wrong state, and the rule that an open
 * result no longer depends on the table or the connection it came from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using teste::FalhaDe;

// Must name the file SetUp creates: drive C: stands for the temporary folder, so this is
// tavo/bd/QUEL_DAT.mdb inside it.
const std::string kCaminho = "c:\\tavo\\bd\\QUEL_DAT.mdb";

class RecordsetSqlcipherTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows cover the cases that are easy to confuse: a null and an empty text, a null and a
    // zero number, and a blob that starts with a zero byte. APE_disciplinas stays empty for the
    // query without rows.
    teste::CriaBanco(pasta / "tavo/bd/QUEL_DAT.mdb", teste::kSenhaDeTeste, R"(
      CREATE TABLE AVE_TURMA (CODIGO INTEGER PRIMARY KEY, descricao TEXT, media REAL,
                              MULTISSERIADA CHAR(1), foto BLOB);
      INSERT INTO AVE_TURMA VALUES (17, '1º Ano A', 7.5, NULL, x'00FF41');
      INSERT INTO AVE_TURMA VALUES (18, 'Série Única', NULL, 'S', NULL);
      INSERT INTO AVE_TURMA VALUES (19, '', 0, 'N', NULL);
      CREATE TABLE APE_disciplinas (codigo INTEGER, descricao TEXT, carga_horaria INTEGER);
    )");
    conexao = provedor.NovaConexao();
    conexao->Open(teste::TextoConexaoDeTeste(kCaminho, teste::kSenhaDeTeste));
    rs = provedor.NovoRecordset();
  }

  // Declaration order matters: fso is built from pasta and provedor from fso. Destruction runs
  // backwards, so the record set and the connection go before the folder holding their file.
  teste::PastaTemporaria pasta;
  teste::CaminhosDeTeste fso{pasta.caminho()};
  ProvedorSqlcipher provedor{fso};
  std::unique_ptr<ConexaoBanco> conexao;
  std::unique_ptr<Recordset> rs;
};

TEST_F(RecordsetSqlcipherTeste, PercorreAsLinhasComValoresDeCadaTipo) {
  EXPECT_EQ(rs->State(), adStateClosed);
  rs->Open("SELECT * FROM AVE_TURMA ORDER BY CODIGO", *conexao);
  EXPECT_EQ(rs->State(), adStateOpen);

  ASSERT_FALSE(rs->EOF_());
  EXPECT_EQ(rs->Field("CODIGO"), Valor{int64_t{17}});
  EXPECT_EQ(rs->Field("descricao"), Valor{std::string("1º Ano A")});
  EXPECT_EQ(rs->Field("media"), Valor{7.5});
  EXPECT_TRUE(EhNulo(rs->Field("MULTISSERIADA")));
  // The explicit length is needed: built from the literal alone, the string would stop at the
  // leading zero byte and be empty.
  EXPECT_EQ(rs->Field("foto"), Valor{std::string("\x00\xFF\x41", 3)});
  rs->MoveNext();
  ASSERT_FALSE(rs->EOF_());
  EXPECT_EQ(rs->Field("descricao"), Valor{std::string("Série Única")});
  EXPECT_TRUE(EhNulo(rs->Field("media")));
  rs->MoveNext();
  ASSERT_FALSE(rs->EOF_());
  EXPECT_EQ(rs->Field("descricao"), Valor{std::string()});  // empty, not null
  rs->MoveNext();
  EXPECT_TRUE(rs->EOF_());
  rs->Close();
  EXPECT_EQ(rs->State(), adStateClosed);

  // The same record set opens again, here on an empty result.
  rs->Open("SELECT * FROM APE_disciplinas", *conexao);
  EXPECT_TRUE(rs->EOF_());
}

TEST_F(RecordsetSqlcipherTeste, CampoPeloNomeEmQualquerCaixa) {
  rs->Open(
      "SELECT CODIGO, (SELECT COUNT(*) FROM AVE_TURMA) as qtdeSerie, descricao AS Descrição "
      "FROM AVE_TURMA WHERE CODIGO = 17",
      *conexao);
  for (const char* nome : {"CODIGO", "codigo", "Codigo"})
    EXPECT_EQ(rs->Field(nome), Valor{int64_t{17}}) << nome;
  EXPECT_EQ(rs->Field("QTDESERIE"), Valor{int64_t{3}});
  // The alias was written Descrição, so the lookup must also fold the case of Ç and Ã, which an
  // ASCII-only comparison would not match.
  EXPECT_EQ(rs->Field("DESCRIÇÃO"), Valor{std::string("1º Ano A")});
  Falha f = FalhaDe([&] { rs->Field("codigo_vul"); });
  EXPECT_EQ(f.numero(), 3265);
  EXPECT_EQ(f.descricao(), "Item não encontrado na coleção: codigo_vul");
  // The query has a single row, so this step lands past the end. From there both reading a field
  // and moving on fail with 3021.
  rs->MoveNext();
  EXPECT_EQ(FalhaDe([&] { rs->Field("codigo"); }).numero(), 3021);
  EXPECT_EQ(FalhaDe([&] { rs->MoveNext(); }).numero(), 3021);
}

TEST_F(RecordsetSqlcipherTeste, ConsultaQueNomeiaColunaOuTabelaAusente) {
  struct Caso {
    const char* consulta;
    int32_t numero;
    // Only searched for inside the message, so the rest of the wording is free to change.
    const char* trecho;
  } casos[] = {
      {"select codigo_vul from APE_disciplinas where codigo_vul=0", numero::ColunaInexistente,
       "no such column: codigo_vul"},
      {"select codigo_matriz_curricular from APE_comp_ensino_ue where codigo_ape_comp_ensino=0",
       numero::TabelaInexistente, "no such table: APE_comp_ensino_ue"},
      {"selec * from AVE_TURMA", numero::ErroDeSintaxe, "syntax error"},
      {"", numero::ErroDeSintaxe, "vazia"},
      {"SELECT 1; DELETE FROM AVE_TURMA", numero::ErroDeSintaxe, "após o fim"},
  };
  for (const auto& c : casos) {
    Falha f = FalhaDe([&] { rs->Open(c.consulta, *conexao); });
    EXPECT_EQ(f.numero(), c.numero) << c.consulta;
    EXPECT_NE(f.descricao().find(c.trecho), std::string::npos) << f.descricao();
    EXPECT_EQ(rs->State(), adStateClosed) << c.consulta;
  }
  // The DELETE after the semicolon must not have run: the table still has its three rows.
  EXPECT_EQ(teste::ConsultaBanco(pasta / "tavo/bd/QUEL_DAT.mdb", teste::kSenhaDeTeste,
                                 "SELECT count(*) FROM AVE_TURMA"),
            (std::vector<std::string>{"3"}));
}

TEST_F(RecordsetSqlcipherTeste, FechadoNaoTemLinhaNemCampoNemFecha) {
  for (int vez = 0; vez < 2; ++vez) {  // never opened, then opened and closed
    EXPECT_EQ(FalhaDe([&] { rs->EOF_(); }).numero(), 3704);
    EXPECT_EQ(FalhaDe([&] { rs->Field("codigo"); }).numero(), 3704);
    EXPECT_EQ(FalhaDe([&] { rs->MoveNext(); }).numero(), 3704);
    EXPECT_EQ(FalhaDe([&] { rs->Close(); }).numero(), 3704);
    rs->Open("SELECT CODIGO FROM AVE_TURMA", *conexao);
    rs->Close();
  }
  // Opening twice fails and leaves the first result alone.
  rs->Open("SELECT CODIGO FROM AVE_TURMA ORDER BY CODIGO", *conexao);
  // The refused query names its column codigo as well, so a replaced result would show up below as
  // 1 instead of 17.
  EXPECT_EQ(FalhaDe([&] { rs->Open("SELECT 1 AS codigo", *conexao); }).numero(), 3705);
  EXPECT_EQ(rs->Field("codigo"), Valor{int64_t{17}});
}

TEST_F(RecordsetSqlcipherTeste, ConexaoFechadaNaoAbreRecordset) {
  conexao->Close();
  // The failure comes from the connection, and the record set remains closed, ready for another
  // Open.
  EXPECT_EQ(FalhaDe([&] { rs->Open("SELECT 1", *conexao); }).numero(), 3709);
  EXPECT_EQ(rs->State(), adStateClosed);
}

// The adjustments update the rows they walk; the walk must see the result
// as it was when it opened.
TEST_F(RecordsetSqlcipherTeste, InstrucoesDuranteOPercursoNaoOPerturbam) {
  conexao->BeginTrans();
  rs->Open("SELECT CODIGO, MULTISSERIADA FROM AVE_TURMA ORDER BY CODIGO", *conexao);
  conexao->Execute("update ave_turma set  multisseriada ='N' where codigo=17");
  conexao->Execute("INSERT INTO AVE_TURMA (CODIGO) VALUES (20)");
  conexao->Execute("DELETE FROM AVE_TURMA WHERE CODIGO = 18");
  conexao->CommitTrans();
  std::vector<std::string> vistos;
  // The connection is closed while the first row is current, so rows 18 and 19 are read without
  // it.
  for (; !rs->EOF_(); rs->MoveNext()) {
    vistos.push_back(TextoParaConcatenar(rs->Field("codigo")) + "|" +
                     TextoParaConcatenar(rs->Field("multisseriada")));
    // Nor does closing the connection under it.
    if (conexao->State() == adStateOpen) conexao->Close();
  }
  // Row 17 still shows its null, as an empty text, despite the update to 'N'; row 18 is there
  // although deleted; the inserted row 20 is not.
  EXPECT_EQ(vistos, (std::vector<std::string>{"17|", "18|S", "19|N"}));
  rs->Close();
}

}  // namespace
}  // namespace tavo
