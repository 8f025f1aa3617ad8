/*
 * Runs the demo-database tool as a separate process and inspects the file it leaves behind, then
 * calls CriaBancoSqlcipher directly. The fixture writes a settings file with the password, starts
 * the tool through the shell with that file named in the environment, and captures everything it
 * prints in saida.txt. The tests hold that text against queries on the keyed file, and also open
 * the file through the provider, as a program using the database would. Wrong arguments, existing
 * files and missing folders must fail without damaging anything or showing the password.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/banco_sqlcipher.h"
#include "platform/cria_banco_sqlcipher.h"
#include "platform/falha.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

// The demo school database: what the updater's adjustments and the demo's
// scripts expect to find there, keyed with the configured password.
class BancoDemoTeste : public ::testing::Test {
 protected:
  // The apostrophe would end a SQL literal and the semicolon a connection-string item, so each
  // layer the password passes through has to quote it properly for these tests to pass.
  static constexpr const char* kSenha = "Demo'Senha;1";

  BancoDemoTeste() {
    teste::EscreveArquivo(pasta / "tavo.ini", "[banco]\nsenha = " + std::string(kSenha) + "\n");
  }
  // Returns the tool's exit code, or -1 when it did not exit normally. Paths are quoted for the
  // shell, but opcoes is not, so "--tamanho-mb 6" arrives as two arguments. Every call overwrites
  // saida.txt: read it before the next call.
  int Cria(const std::filesystem::path& arquivo, const std::string& opcoes = "") {
    const std::string linha = "ATUALIZATAVO_CONFIG='" + (pasta / "tavo.ini").string() + "' '" +
                              TAVO_BANCO_DEMO + "' '" + arquivo.string() + "' " + opcoes + " > '" +
                              (pasta / "saida.txt").string() + "' 2>&1";
    // system() gives a wait status, not an exit code: on Linux an exit code of 1 comes back as
    // 256, hence the macros.
    const int status = std::system(linha.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> Sql(const std::filesystem::path& arquivo, const std::string& sql) {
    return teste::ConsultaBanco(arquivo, kSenha, sql);
  }

  teste::PastaTemporaria pasta;
};

TEST_F(BancoDemoTeste, EscolaComOQueOAtualizadorProcura) {
  // The same place that c:\bd\QUEL_DAT.mdb names for the provider further down, so the two paths
  // must change together.
  const auto arquivo = pasta / "bd" / "QUEL_DAT.mdb";
  std::filesystem::create_directories(arquivo.parent_path());
  ASSERT_EQ(Cria(arquivo), 0) << teste::LeArquivo(pasta / "saida.txt");
  const std::string saida = teste::LeArquivo(pasta / "saida.txt");
  // The tool's output may end up in a log, so the password must not appear in it.
  EXPECT_EQ(saida.find(kSenha), std::string::npos);
  // Every row the tool reports is in the file, the last partial batch of
  // each table included.
  const std::string contagens = Sql(arquivo,
                                    "select (select count(*) from sia_unid_ensino) || ' unidades "
                                    "de ensino, ' || (select count(*) from sia_ambiente_ue) || ' "
                                    "ambientes, ' || (select count(*) from SEG_usuarios_sistema) "
                                    "|| ' usuários'")[0];
  // The two leading blanks and the final newline pin both ends of the match: a count of 12 cannot
  // be found inside a line reporting 112.
  EXPECT_NE(saida.find("  " + contagens + "\n"), std::string::npos) << saida << contagens;
  const std::string turmas = Sql(arquivo,
                                 "select (select count(*) from AVE_TURMA) || ' turmas com ' || "
                                 "(select count(*) from AVE_SERIE_TURMA) || ' séries, ' || "
                                 "(select count(*) from AVE_ALUNO) || ' alunos, ' || (select "
                                 "count(*) from AVE_NOTA) || ' notas'")[0];
  EXPECT_NE(saida.find("  " + turmas + "\n"), std::string::npos) << saida << turmas;
  // With "union all" equal counts are not merged, so there is one result per table, in the order
  // written: 12 for sia_serie, 14 for APE_disciplinas, 37 for APE_comp_ensino_ue.
  EXPECT_EQ(Sql(arquivo,
                "select count(*) from sia_serie union all select count(*) from "
                "APE_disciplinas union all select count(*) from APE_comp_ensino_ue"),
            (std::vector<std::string>{"12", "14", "37"}))
      << "counts of the fixed rows";

  // The provider opens it with the configured password.
  teste::CaminhosDeTeste fso(pasta.caminho());
  ProvedorSqlcipher provedor(fso);
  auto conexao = provedor.NovaConexao();
  conexao->Open(teste::TextoConexaoDeTeste("c:\\bd\\QUEL_DAT.mdb", kSenha));
  auto rs = provedor.NovoRecordset();
  rs->Open("select * from versao_tavo", *conexao);
  ASSERT_FALSE(rs->EOF_());
  EXPECT_EQ(rs->Field("versao"), Valor{std::string("2005.1.x")});
  // The probes below reuse rs, and Open on a record set still open fails for that reason alone,
  // whatever the query names.
  rs->Close();
  // The two columns the adjustments add are not there yet.
  for (const char* sonda :
       {"select codigo_matriz_curricular from APE_comp_ensino_ue where codigo_ape_comp_ensino=0",
        "select codigo_vul from APE_disciplinas where codigo_vul=0"})
    EXPECT_EQ(teste::FalhaDe([&] { rs->Open(sonda, *conexao); }).numero(),
              numero::ColunaInexistente)
        << sonda;
  conexao->Close();

  // Work for every adjustment: classes without their flag, with none, one
  // and several series; no room 999; units among the users.
  EXPECT_EQ(Sql(arquivo,
                "select count(*) between 200 and 600, sum(MULTISSERIADA is null) > "
                "count(*) / 2 from AVE_TURMA"),
            (std::vector<std::string>{"1|1"}));
  // The left join keeps classes without series, and count(s.codigo) skips their null, giving 0.
  // min(n, 2) folds the larger counts: classes with 0, 1, 3 and 5 series become 0, 1, 2, 2, and
  // "distinct" leaves 0,1,2.
  EXPECT_EQ(Sql(arquivo,
                "select group_concat(n) from (select distinct min(n, 2) n from (select "
                "count(s.codigo) n from AVE_TURMA t left join AVE_SERIE_TURMA s on "
                "s.CODIGO_AVE_TURMA = t.CODIGO group by t.CODIGO) order by n)"),
            (std::vector<std::string>{"0,1,2"}));
  EXPECT_EQ(Sql(arquivo, "select count(*) from sia_ambiente_ue where codigo = 999"),
            (std::vector<std::string>{"0"}));
  EXPECT_EQ(Sql(arquivo,
                "select count(distinct codigo_sia_unid_ensino) > 3, count(*) > "
                "count(distinct codigo_sia_unid_ensino), sum(login is null) from "
                "SEG_usuarios_sistema"),
            (std::vector<std::string>{"1|1|0"}));
  // Without a requested size the file stays under 4 MiB, so the 6 MiB of the next test can only
  // come from the option.
  EXPECT_LT(std::filesystem::file_size(arquivo), 4u * 1024 * 1024);
}

TEST_F(BancoDemoTeste, TamanhoPedidoMesmasLinhasENuncaSobrescreve) {
  const auto a = pasta / "a.mdb", b = pasta / "b.mdb";
  ASSERT_EQ(Cria(a, "--tamanho-mb 6"), 0) << teste::LeArquivo(pasta / "saida.txt");
  ASSERT_EQ(Cria(b, "--tamanho-mb 6"), 0);
  EXPECT_GE(std::filesystem::file_size(a), 6u * 1024 * 1024);
  // Totals are compared rather than bytes, because SQLCipher salts each file at random and equal
  // rows still give different files.
  const std::string resumo =
      "select count(*), sum(length(nome)), sum(length(nome_mae)) from AVE_ALUNO union all "
      "select count(*), sum(nota * 10), sum(faltas) from AVE_NOTA";
  EXPECT_EQ(Sql(a, resumo), Sql(b, resumo));

  const std::string antes = teste::LeArquivo(a);
  EXPECT_NE(Cria(a), 0);
  EXPECT_NE(teste::LeArquivo(pasta / "saida.txt").find("já existe"), std::string::npos);
  // EXPECT_EQ would print both contents, megabytes of binary, on a mismatch.
  EXPECT_TRUE(teste::LeArquivo(a) == antes);

  // A size that is not a number must leave no file behind, not even an empty one.
  EXPECT_NE(Cria(pasta / "c.mdb", "--tamanho-mb zero"), 0);
  EXPECT_FALSE(std::filesystem::exists(pasta / "c.mdb"));
}

TEST_F(BancoDemoTeste, BancoNovoVazioComASenhaENadaSobrescrito) {
  const auto arquivo = pasta / "novo.mdb";
  CriaBancoSqlcipher(arquivo, kSenha);
  // Only the owner may read or write the new file. The mask drops the set-id and sticky bits
  // before comparing.
  EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Sql(arquivo, "select count(*) from sqlite_master"), (std::vector<std::string>{"0"}));
  EXPECT_THROW(teste::ConsultaBanco(arquivo, "outra", "select count(*) from sqlite_master"),
               std::runtime_error)
      << "keyed, not plain";

  // The content is no database at all, so the refusal has to come from the file being there and
  // not from failing to open it.
  teste::EscreveArquivo(pasta / "existe.mdb", "dados");
  const Falha existe = teste::FalhaDe([&] { CriaBancoSqlcipher(pasta / "existe.mdb", kSenha); });
  EXPECT_EQ(existe.numero(), numero::ArquivoJaExiste);
  EXPECT_EQ(existe.descricao(), "O arquivo já existe: " + (pasta / "existe.mdb").string());
  EXPECT_EQ(teste::LeArquivo(pasta / "existe.mdb"), "dados");
  // The folder "nao" does not exist. Which number is raised is left open; it must only be a
  // failure whose text does not carry the password.
  const Falha semPasta = teste::FalhaDe([&] { CriaBancoSqlcipher(pasta / "nao/x.mdb", kSenha); });
  EXPECT_NE(semPasta.numero(), 0);
  EXPECT_EQ(semPasta.descricao().find(kSenha), std::string::npos);
}

}  // namespace
}  // namespace tavo
