/*
 * Checks how the version label is read from and written to `versao_tavo`, and how dates are turned
 * into text, against real encrypted database files. Each fixture test creates its own database,
 * calls LeVersaoBanco or GravaVersao through the shared connection in `p`, then compares the
 * stored rows and the connection state. The state matters because the connection outlives each
 * call: a successful call leaves it closed, while a failed query may leave it open. Failures are
 * told apart by their number. The last test needs no database.
 */
#include "dbupdate/versao_banco.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbupdate/formata_data_sql.h"
#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "tests/dbupdate/ambiente_banco.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using teste::FalhaDe;

const std::string kSenha = teste::kSenhaDeTeste;

// A school database with the version table holding the given rows (SQL
// value lists), on a fresh temporary drive.
class VersaoBancoTeste : public teste::ComAmbienteBanco {
 protected:
  // Each string is pasted in as a whole VALUES list, so the caller writes SQL literals: quoted for
  // text, bare for a number or NULL. An empty vector leaves the table without rows.
  void CriaBd(const std::vector<std::string>& linhas) {
    // `versao` has no declared type, so a number stored there stays a number.
    std::string sql =
        "CREATE TABLE versao_tavo (versao, usuario_altr varchar(50), data_hora_altr "
        "varchar(30), observacao varchar(50));";
    for (const auto& l : linhas) sql += "INSERT INTO versao_tavo VALUES (" + l + ");";
    teste::CriaBanco(Arquivo(), kSenha, sql);
  }
  // Gives each row as its columns joined by `|`, with a null shown as `NULL`. Ordering by rowid
  // keeps insertion order, so expected rows can be listed as they were inserted.
  std::vector<std::string> Linhas() {
    return teste::ConsultaBanco(Arquivo(), kSenha,
                                "SELECT versao, usuario_altr, data_hora_altr, observacao FROM "
                                "versao_tavo ORDER BY rowid");
  }
};

// The first row's label loses its outer blanks, and only a result of exactly four characters gains
// `.0.x`: `'  2005  '` becomes `2005` and then `2005.0.x`, while `' 2005.3 '` stays `2005.3`. No
// row at all gives `2005.0.0`, but a blank label gives an empty string.
TEST_F(VersaoBancoTeste, LeVersaoComPadraoEComplemento) {
  struct Caso {
    std::vector<std::string> linhas;
    std::string esperado;
  } casos[] = {
      {{}, "2005.0.0"},
      {{"'2005.1.x', NULL, NULL, NULL"}, "2005.1.x"},
      {{"'  2005  ', NULL, NULL, NULL"}, "2005.0.x"},
      {{"2005, NULL, NULL, NULL"}, "2005.0.x"},  // stored as a number
      {{"' 2005.3 ', NULL, NULL, NULL"}, "2005.3"},
      {{"'2005.', NULL, NULL, NULL"}, "2005."},    // five characters: not completed
      {{"'açaí', NULL, NULL, NULL"}, "açaí.0.x"},  // four characters, more bytes
      {{"'   ', NULL, NULL, NULL"}, ""},
      {{"'\t2005', NULL, NULL, NULL"}, "\t2005"},  // only blanks are removed
      {{"'2005.7.x', NULL, NULL, NULL", "'2005.9.x', NULL, NULL, NULL"}, "2005.7.x"},
  };
  for (const auto& c : casos) {
    // CriaBd creates the table anew, so the previous case's file has to go first.
    std::filesystem::remove(Arquivo());
    CriaBd(c.linhas);
    EXPECT_EQ(LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err), c.esperado)
        << (c.linhas.empty() ? "(vazia)" : c.linhas[0]);
    EXPECT_EQ(p.banco.Conexao->State(), adStateClosed);
  }
  // Checked once after the loop, as messages from any case would still be in the list.
  EXPECT_TRUE(janela.mensagens.empty());
}

// The query itself succeeds here and only the use of its value fails, so the connection is already
// closed when the failure arrives.
TEST_F(VersaoBancoTeste, VersaoNulaFalhaDepoisDeFechar) {
  CriaBd({"NULL, NULL, NULL, NULL"});
  EXPECT_EQ(FalhaDe([&] { LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err); }).numero(),
            numero::UsoInvalidoDeNull);
  EXPECT_EQ(p.banco.Conexao->State(), adStateClosed);
}

TEST_F(VersaoBancoTeste, TabelaAusenteFalhaEDeixaAConexaoAberta) {
  teste::CriaBanco(Arquivo(), kSenha, "CREATE TABLE outra (x);");
  EXPECT_EQ(FalhaDe([&] { LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err); }).numero(),
            numero::TabelaInexistente);
  EXPECT_EQ(p.banco.Conexao->State(), adStateOpen);  // the next AbreConexao replaces it
  // Starts with the connection still open from the failed read. Since 2 is above 1, the call gets
  // as far as the table and fails there.
  EXPECT_EQ(FalhaDe([&] {
              GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err, "2005.1.x", "2005.2");
            }).numero(),
            numero::TabelaInexistente);
}

// Counting components from 0, the new label takes 0 and 1 from the line and 2 from the installed
// label: `2005.0.x` with `2005.1` gives `2005.1.x`. The installed label is the argument, not the
// stored row, which is why the `d'Ávila` case can differ from its row.
TEST_F(VersaoBancoTeste, GravaSoQuandoALinhaEMaisNova) {
  // User and moment as GravaVersao stores them: month and day without padding, time with two
  // digits per part. The closing `|` lets each case append the observation, which the update
  // leaves alone.
  const std::string depois = "sistema|2024/3/5 14:07:09|";
  struct Caso {
    std::vector<std::string> linhas;
    std::string instalada, linha;
    std::vector<std::string> esperado;
  } casos[] = {
      // The default of an empty table: the update changes no row.
      {{}, "2005.0.0", "2005.1", {}},
      {{"'2005.0.x', 'ana', '2020/1/1', 'fica'"},
       "2005.0.x",
       "2005.1",
       {"2005.1.x|" + depois + "fica"}},
      {{"'2005.0.0', NULL, NULL, NULL"}, "2005.0.0", "2005.1", {"2005.1.0|" + depois + "NULL"}},
      // Only component 1 orders; the year comes from the line.
      {{"'2005.3.x', NULL, NULL, NULL"}, "2005.3.x", "2006.1", {"2005.3.x|NULL|NULL|NULL"}},
      {{"'2005.3.x', NULL, NULL, NULL"}, "2005.3.x", "2005.3", {"2005.3.x|NULL|NULL|NULL"}},
      {{"'2005.3.x', NULL, NULL, NULL"}, "2005.3.x", "2006.4", {"2006.4.x|" + depois + "NULL"}},
      // The line's third component is ignored; 16-bit numbers, blanks allowed.
      {{"'2005.3.x', NULL, NULL, NULL"}, "2005.3.x", "2005.4.7", {"2005.4.x|" + depois + "NULL"}},
      {{"'2005.-2.x', NULL, NULL, NULL"},
       "2005.-2.x",
       "2005. 32767 ",
       {"2005. 32767 .x|" + depois + "NULL"}},
      // Every row gets the same values.
      {{"'2005.1.x', NULL, NULL, 'a'", "'2004.9.y', NULL, NULL, 'b'"},
       "2005.1.x",
       "2005.2",
       {"2005.2.x|" + depois + "a", "2005.2.x|" + depois + "b"}},
      // A quote in a component is a character like any other.
      {{"'2005.1.x', NULL, NULL, NULL"},
       "2005.1.d'Ávila",
       "2005.2",
       {"2005.2.d'Ávila|" + depois + "NULL"}},
      {{"'2005.1.x', NULL, NULL, NULL"},
       "2005.1.x",
       "2005', usuario_altr='intruso.2",
       {"2005', usuario_altr='intruso.2.x|" + depois + "NULL"}},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(Arquivo());
    CriaBd(c.linhas);
    GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err, c.instalada, c.linha);
    // Whole rows are compared, so a skipped write shows as untouched user and date columns.
    EXPECT_EQ(Linhas(), c.esperado) << c.instalada << " / " << c.linha;
    EXPECT_EQ(p.banco.Conexao->State(), adStateClosed);
  }
}

TEST_F(VersaoBancoTeste, RotuloLidoEGravadoDeNovo) {
  CriaBd({"' 2005 ', NULL, NULL, NULL"});
  // The inner read finishes, closing the connection, before GravaVersao starts. It yields
  // `2005.0.x`, so 1 is above 0 and the label becomes `2005.1.x`; the second round compares 1 with
  // 1.
  GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err,
              LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err), "2005.1");
  EXPECT_EQ(LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err), "2005.1.x");
  GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err,
              LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err), "2005.1");  // already recorded
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"2005.1.x|sistema|2024/3/5 14:07:09|NULL"}));
}

TEST_F(VersaoBancoTeste, HoraZeroNoRegistro) {
  // Half past midnight: the hour must be stored as `00`, not dropped along with the time.
  relogio.instante = teste::InstanteLocal(2024, 12, 31, 0, 30, 5);
  CriaBd({"'2005.1.x', NULL, NULL, NULL"});
  GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err, "2005.1.x", "2005.2");
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"2005.2.x|sistema|2024/12/31 00:30:05|NULL"}));
}

// The order of evaluation decides which failure is seen: component 1 of the installed label,
// component 1 of the line, then component 2 of the installed label once the line proves newer. So
// `2005.99999.x` with `2005.a` reports the overflow, not the bad number.
TEST_F(VersaoBancoTeste, ComponentesQueFaltamOuNaoSaoNumeroFalhamSemGravar) {
  struct Caso {
    std::string instalada, linha;
    int32_t numero;
  } casos[] = {
      // No component 2 in the installed label: building the statement fails.
      {"2005.1", "2005.2", numero::IndiceForaDoIntervalo},
      {"2005", "2005.2", numero::IndiceForaDoIntervalo},
      {"2005.1.x", "2005", numero::IndiceForaDoIntervalo},
      {"", "2005.2", numero::IndiceForaDoIntervalo},
      {"2005.a.x", "2005.2", numero::TiposIncompativeis},
      {"2005.1.x", "2005.40000", numero::Estouro},
      // The installed label's component 1 is read first.
      {"2005.a.x", "2005", numero::TiposIncompativeis},
      {"2005.99999.x", "2005.a", numero::Estouro},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(Arquivo());
    CriaBd({"'2005.1.x', NULL, NULL, NULL"});
    EXPECT_EQ(FalhaDe([&] {
                GravaVersao(p.banco, p.relogio, p.CaminhoBanco, p.Err, c.instalada, c.linha);
              }).numero(),
              c.numero)
        << c.instalada << " / " << c.linha;
    // The row must be intact whichever step failed.
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"2005.1.x|NULL|NULL|NULL"}));
  }
}

// Day/month/year becomes year/month/day without leading zeros, in the time as well, unlike the
// text GravaVersao stores. The time appears only if the input has one: a bare date stays a date,
// but an explicit `00:00:00` gives `0:0:0`.
TEST(FormataDataSql, TabelaDeCasos) {
  struct Caso {
    const char* texto;
    const char* esperado;
  } casos[] = {
      {"", ""},
      {"    ", ""},
      {"05/03/2024 14:07:09", "2024/3/5 14:7:9"},
      {"05/03/2024 09:05:07", "2024/3/5 9:5:7"},
      {"05/03/2024", "2024/3/5"},
      {"  05/03/2024  ", "2024/3/5"},
      // A moment within hour 0 keeps its time.
      {"05/03/2024 00:30:15", "2024/3/5 0:30:15"},
      {"05/03/2024 00:59:59", "2024/3/5 0:59:59"},
      {"05/03/2024 00:00:00", "2024/3/5 0:0:0"},
      {"31/12/1999 23:59:59", "1999/12/31 23:59:59"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormataDataSql(c.texto), c.esperado) << c.texto;
  // Blank text gives an empty result, but text that is no date fails.
  EXPECT_EQ(FalhaDe([] { FormataDataSql("ontem"); }).numero(), numero::TiposIncompativeis);
}

}  // namespace
}  // namespace tavo
