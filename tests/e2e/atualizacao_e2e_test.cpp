/*
 * Runs the installed program from start to finish against a test school, then judges it by what it
 * leaves behind: the exit status, the two output streams, the database, the web root, the backup
 * folder and the package. The usual path is to build a package, spoil or plant something, run the
 * program and look, so that change has to come before the run. Status 0 stands for an update that
 * went through, 1 for a version whose script failed, with the report on standard output, and 2 for
 * a run stopped by another failure. The last test repeats update, check and restore with unusual
 * passwords.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/texto.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/support/banco_de_teste.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

// The report must open with exactly these bytes, CRLF line ends included; the failing-version test
// appends the version's own error heading before it compares.
const char* const kCabecalho =
    ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<\r\n\r\n"
    "COPIE A DESCRIÇÃO DO(S) ERRO(S) ABAIXO E ENCAMINHE PARA O SUPORTE DO TAVO\r\n\r\n";

// 2005.3 carries accents in Windows-1252, as packages made on Windows do.
std::map<std::string, std::string> ScriptsBons() {
  // The entries depend on each other: 2005.2 creates the table that 2005.3 fills. Between them
  // they also cover a line that starts with an asterisk ahead of the SQL, and a statement split
  // over two lines that has to reach the engine as one.
  return {
      {"2005.2.txt",
       "* aviso\r\nCREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1,\r\n 'Reuni\xE3o de pais')\r\nGO\r\n"},
  };
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with an
// EscolaDeTeste of its own.
class AtualizacaoE2E : public ::testing::Test {
 protected:
  EscolaDeTeste escola;
};

TEST_F(AtualizacaoE2E, SucessoCopiaArquivosAplicaVersoesEGuardaOBancoComoEra) {
  // Read before the run, because it is the reference for the archive's contents at the end of the
  // test.
  const std::string bancoAntes = LeArquivo(escola.banco());
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  ASSERT_FALSE(r.estourouTempo);
  EXPECT_EQ(r.status, 0) << r.erros;
  // A successful run leaves standard output empty: progress goes to standard error, and the error
  // report is what standard output is for.
  EXPECT_EQ(r.saida, "");
  // Each line is sought on its own, so this proves that it was written, not in which order.
  for (const char* linha : {
           "Aguarde! Criando cópia de segurança...\n",
           "Lendo a subpasta Arquivos_Atualizados...\n",
           "Copiando o arquivo tavo\\imagens\\Logo.GIF...\n",
           "Copiando o arquivo tavo\\index.asp...\n",
           "Aguarde! Atualizando o banco de dados...\n",
           "AtualizaTavo: Atualização Finalizada com sucesso!\n",
       })
    EXPECT_NE(r.erros.find(linha), std::string::npos) << linha << "\n" << r.erros;
  ExpectSemSenha(r);

  EXPECT_EQ(escola.Sql("select versao, usuario_altr from versao_tavo"),
            std::vector<std::string>{"2005.3.x|sistema"});
  // The script held the single byte E3 for the accented letter; finding it here as UTF-8 proves
  // the conversion from Windows-1252.
  EXPECT_EQ(escola.Sql("select titulo from AVE_AVISO"),
            std::vector<std::string>{"Reunião de pais"});
  // Neither script touches AVE_TURMA, so the filled column is the program's own work in the
  // database step. The test without Arquivos_Atualizados shows the nulls still there when that
  // step is not reached.
  EXPECT_EQ(escola.Sql("select count(*) from AVE_TURMA where MULTISSERIADA is null"),
            std::vector<std::string>{"0"});

  // The package calls its folder Tavo and the web root has tavo; the files must land in the
  // existing folder despite the difference in case.
  const fs::path tavo = escola.raizWeb() / "tavo";
  EXPECT_EQ(LeArquivo(tavo / "index.asp"), "versão nova\r\n");
  EXPECT_EQ(LeArquivo(tavo / "config.asp"), "configuração local\r\n");
  EXPECT_TRUE(fs::exists(tavo / "imagens" / "Logo.GIF"));
  EXPECT_TRUE(fs::is_directory(tavo / "vazia"));
  EXPECT_FALSE(fs::exists(escola.raizWeb() / "leiame.txt"));
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados")) << "outside the temporary folder";
  EXPECT_TRUE(fs::exists(pacote / "2005.2.txt"));

  // The name joins the version installed before the update, 2005.1.x, and the test's day as
  // ddmmyyyy: 6 December 2007 gives 06122007.
  const fs::path zip = escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip";
  ASSERT_TRUE(fs::exists(zip));
  struct stat st {};
  ASSERT_EQ(stat(zip.c_str(), &st), 0);
  // The mask drops the file type bits. 0600 grants access to the copy of the school's data to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto teste = ExecutaProcesso({"unzip", "-t", zip.string()});
  EXPECT_EQ(teste.status, 0) << teste.saida;
  // unzip -Z1 prints one entry name per line, so the exact match proves a single entry stored
  // without a folder path.
  auto lista = ExecutaProcesso({"unzip", "-Z1", zip.string()});
  EXPECT_EQ(lista.saida, "QUEL_DAT.mdb\n");
  auto conteudo = ExecutaProcesso({"unzip", "-p", zip.string(), "QUEL_DAT.mdb"});
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both databases on a failure.
  EXPECT_TRUE(conteudo.saida == bancoAntes) << "the backup is the database as it was";
}

// The folder's name decides the clean-up: the same package run from a folder called pacote keeps
// its scripts and web files, as the success test shows.
TEST_F(AtualizacaoE2E, NaPastaTemporariaApagaOQueUsouEmQualquerCaixa) {
  for (const char* nome : {"temp_atualiza_tavo", "TEMP_ATUALIZA_TAVO", "Temp_Atualiza_Tavo"}) {
    SCOPED_TRACE(nome);
    // A new school per name, since a finished run leaves the database at 2005.3.x and the next one
    // would have no pending versions.
    EscolaDeTeste escolaNova;
    const fs::path pacote = escolaNova.MontaPacote(nome, ScriptsBons(), kControleDuasVersoes);
    // Takes the owner's write bit away and leaves the others. On Linux, deleting a file depends on
    // the rights of its folder, so a read-only script can still go; the web file made read-only
    // next must be copied as well as removed.
    fs::permissions(pacote / "2005.3.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(pacote / "Arquivos_Atualizados" / "Tavo" / "index.asp", fs::perms::owner_write,
                    fs::perm_options::remove);

    auto r = escolaNova.Executa(pacote);
    EXPECT_EQ(r.status, 0) << r.erros;
    EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
    EXPECT_FALSE(fs::exists(pacote / "2005.2.txt"));
    EXPECT_FALSE(fs::exists(pacote / "2005.3.txt")) << "read-only, still removed";
    // The version list stays behind; a later check of the same package would count its absence as
    // an obstacle.
    EXPECT_TRUE(fs::exists(pacote / "controle_versao.txt"));
    EXPECT_EQ(LeArquivo(escolaNova.raizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
  }
}

TEST_F(AtualizacaoE2E, ArquivoDatadoNaPastaExistenteSemDestruirOAnterior) {
  fs::create_directories(escola.pastaBackup());
  // Not a zip at all, so the unzip test below can pass only if a new archive took this name.
  EscreveArquivo(escola.pastaBackup() / "DADOS_2005.1.x_25112007.zip", "cópia anterior");
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);

  // The second argument sets the program's clock. 25 November 2007 makes the new archive's name
  // collide with the file planted above.
  auto r = escola.Executa(pacote, "2007-11-25 08:30:00");
  EXPECT_EQ(r.status, 0) << r.erros;
  const fs::path zip = escola.pastaBackup() / "DADOS_2005.1.x_25112007.zip";
  EXPECT_EQ(ExecutaProcesso({"unzip", "-t", zip.string()}).status, 0);
  bool anteriorGuardada = false;
  // Looks for the old copy by its contents, so the test does not depend on the name it was moved
  // to. The new archive is passed over without being read.
  for (const auto& e : fs::directory_iterator(escola.pastaBackup()))
    if (e.path() != zip && LeArquivo(e.path()) == "cópia anterior") anteriorGuardada = true;
  EXPECT_TRUE(anteriorGuardada);
}

TEST_F(AtualizacaoE2E, VersaoQueFalhaDaRelatorioNaSaidaEStatus1) {
  auto scripts = ScriptsBons();
  // Replaces the good 2005.3 entry and leaves 2005.2 to succeed first. The statement is split over
  // two lines so that the report has to show it joined.
  scripts["2005.3.txt"] = "INSERT INTO tabela_inexistente\r\n VALUES (1)\r\nGO\r\n";
  const fs::path pacote = escola.MontaPacote("pacote", scripts, kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 1) << r.erros;
  // The expected text stops after DESCRIÇÃO because the description itself is not fixed here. When
  // the output is shorter, substr returns what there is, so a short report fails the comparison
  // instead of throwing.
  const std::string esperado = std::string(kCabecalho) +
                               ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.3\r\n"
                               "DESCRIÇÃO: ";
  EXPECT_EQ(r.saida.substr(0, esperado.size()), esperado) << r.saida;
  // The line break is dropped and the blank that began the second line remains, which gives one
  // space before VALUES.
  EXPECT_NE(r.saida.find("\r\nSQL:  INSERT INTO tabela_inexistente VALUES (1)\r\n"),
            std::string::npos)
      << r.saida;
  ExpectSemSenha(r);
  // Versions are recorded one by one: 2005.2 stays applied when 2005.3 fails, so a later run has
  // just 2005.3 left to do.
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
  EXPECT_TRUE(fs::exists(pacote / "2005.3.txt"));
}

// The order is backup, web files, database. With the folder gone the run ends at the second step,
// so the archive exists while the version and the null MULTISSERIADA values are as before.
TEST_F(AtualizacaoE2E, SemArquivosAtualizadosParaDepoisDoBackupSemMexerNoBanco) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  fs::remove_all(pacote / "Arquivos_Atualizados");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.erros.find("AtualizaTavo: Erro de execução '76'"), std::string::npos) << r.erros;
  EXPECT_TRUE(fs::exists(escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip"));
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});
  EXPECT_NE(escola.Sql("select count(*) from AVE_TURMA where MULTISSERIADA is null"),
            std::vector<std::string>{"0"});
}

TEST_F(AtualizacaoE2E, SemBibliotecaDeCompressaoNadaMuda) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  fs::remove(pacote / "libazip32.so");
  // The web root includes tavo/bd, so this snapshot covers the database as well as the site.
  const auto raizAntes = ConteudoDaArvore(escola.raizWeb());

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2);
  // The missing library is announced first and the run goes on; error 48 follows when the backup
  // needs it. An absent text gives npos, hence the two checks before the positions are compared.
  const auto zipIni = r.erros.find("AtualizaTavo: Erro inicializando bibliotecas ZIP\n");
  const auto falha = r.erros.find("AtualizaTavo: Erro de execução '48'");
  EXPECT_NE(zipIni, std::string::npos) << r.erros;
  EXPECT_NE(falha, std::string::npos) << r.erros;
  EXPECT_LT(zipIni, falha);
  auto raizDepois = ConteudoDaArvore(escola.raizWeb());
  // Made before the backup fails; it holds only the run's journal.
  raizDepois.erase("tavo/bkp_atualizacao");
  // Erasing by key does nothing when the entry is absent, so the comparison allows these extras
  // without demanding them.
  raizDepois.erase("tavo/bkp_atualizacao/atualizacao.log");
  raizDepois.erase("tavo/bd/QUEL_DAT.mdb.lock");  // the update lock, left for the next run
  EXPECT_EQ(raizDepois, raizAntes) << "no web file copied, the database untouched";
}

TEST_F(AtualizacaoE2E, SemBibliotecaDeDescompressaoAvisaESegue) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // The same warning appears as for libazip32.so, but the update goes through: making the backup
  // does not need this library.
  fs::remove(pacote / "libaunzip32.so");

  auto r = escola.Executa(pacote);
  EXPECT_NE(r.erros.find("AtualizaTavo: Erro inicializando bibliotecas ZIP\n"), std::string::npos);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_EQ(ExecutaProcesso(
                {"unzip", "-t", (escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip").string()})
                .status,
            0);
}

TEST_F(AtualizacaoE2E, BancoQueNaoAbreEncerraAntesDoBackup) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // The configured password changes while the database keeps its own, so the connection is
  // refused.
  escola.DefineSenhaConfigurada("outra-senha");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.erros.find("TAVO: Não foi possivel abrir uma conexão com o "
                         "'c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb'.\r\nMotivo: "),
            std::string::npos)
      << r.erros;
  // The configured password must stay out of the message even though it does not open the
  // database.
  EXPECT_EQ(r.erros.find("outra-senha"), std::string::npos);
  ExpectSemSenha(r);
  // The installed version is read before the backup folder is made: no
  // archive, no folder, so no journal either.
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), "versão antiga\r\n");
}

TEST_F(AtualizacaoE2E, SemArquivoDeControleNaoComeca) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  fs::remove(pacote / "controle_versao.txt");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2);
  // The whole error output is compared, so no progress line may come before this message.
  EXPECT_EQ(r.erros,
            "AtualizaTavo: Ocorreu um erro: O arquivo controle_versao.txt não foi encontrado!\n");
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));
}

}  // namespace
}  // namespace tavo::teste

namespace tavo::teste {
namespace {

TEST_F(AtualizacaoE2E, ConfiguracaoInvalidaNaoComecaENaoMostraASenha) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // The password stands on the line before the key senhas, so an error that quoted the file's text
  // could show it.
  EscreveArquivo(escola.ArquivoDeConfiguracao(),
                 std::string("[banco]\nsenha = ") + EscolaDeTeste::kSenha + "\nsenhas = x\n");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2);
  // rfind with position 0 matches at the start of the text or not at all.
  EXPECT_EQ(r.erros.rfind("AtualizaTavo: Ocorreu um erro: ", 0), 0u) << r.erros;
  EXPECT_NE(r.erros.find(escola.ArquivoDeConfiguracao()), std::string::npos) << r.erros;
  ExpectSemSenha(r);
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));
}

// The settings file the environment names, gone: an error that names it,
// not a run on every default (the shipped password, C: as /).
TEST_F(AtualizacaoE2E, ConfiguracaoNomeadaQueNaoExisteNaoComeca) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  fs::remove(escola.ArquivoDeConfiguracao());
  // The first element names its type so that the compiler can deduce the list's; the other braces
  // then convert to the same vector type.
  for (const std::vector<std::string>& opcao :
       {std::vector<std::string>{"--sem-janela"}, {"--verificar"}, {"--restaurar"}}) {
    auto r = escola.ExecutaCom(pacote, opcao);
    SCOPED_TRACE(opcao[0]);
    EXPECT_EQ(r.status, 2);
    // The check says it among its findings, the others on standard error.
    EXPECT_TRUE(Contem(r.erros + r.saida, "Arquivo não encontrado: a configuração " +
                                              escola.ArquivoDeConfiguracao() +
                                              ", indicada por ATUALIZATAVO_CONFIG, não existe"))
        << r.erros << r.saida;
  }
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));
}

TEST_F(AtualizacaoE2E, DiaDeTesteInvalidoNaoComeca) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);

  // The day comes first here, while the variable takes AAAA-MM-DD. The run must stop with an error
  // and not go on with some other date.
  auto r = escola.Executa(pacote, "06/12/2007 10:00:00");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.erros,
            "AtualizaTavo: Ocorreu um erro: Tipos incompatíveis: ATUALIZATAVO_AGORA='06/12/2007 "
            "10:00:00' não é uma data e hora (AAAA-MM-DD hh:mm:ss)\n");
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), "versão antiga\r\n");
}

}  // namespace
}  // namespace tavo::teste

namespace tavo::teste {
namespace {

// How the README says a password is written after "senha =": between
// double quotes when it begins or ends with a blank or a double quote.
std::string ComoSeEscreve(const std::string& senha) {
  const auto especial = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
  // The empty check comes first because front and back are undefined on an empty string. A
  // password of blank, ab, blank gets the quotes; abc ;def does not, since its blank is inside.
  // Quotes within the text are neither doubled nor escaped.
  if (!senha.empty() && (especial(senha.front()) || especial(senha.back())))
    return "\"" + senha + "\"";
  return senha;
}

// Passwords as they are: of one to three characters, with " ;", blanks at
// their ends, quotes, two hundred characters. Each keys the database, the
// update opens it with the settings written as the README says, and no
// output of the update, the check or the restore shows it: not the
// progress naming a web file that holds it, not the report quoting a
// script's statement that holds it, not the journal.
TEST(SenhaE2E, QualquerSenhaAbreOBancoENuncaAparece) {
  // 6 + 97 + 4 + 93 = 200 bytes, with semicolons, a hash and blanks inside, so a settings reader
  // that cut the value at a comment sign or at a smaller size would be noticed.
  const std::string longa = "longa;" + std::string(97, 'L') + " ;# " + std::string(93, 'M');
  ASSERT_EQ(longa.size(), 200u);
  for (const std::string& senha : {std::string("q"), std::string("Wy"), std::string("ção"),
                                   std::string("#;k"), std::string("abc ;def"), std::string(" ab "),
                                   std::string("\"aspas\" e 'apostrofos'"), longa}) {
    SCOPED_TRACE("[" + senha.substr(0, 20) + "]");
    EscolaDeTeste escola;
    // The settings get the written form and the query below the bare password; both must mean the
    // same one.
    escola.RecriaBancoComSenha(ComoSeEscreve(senha));
    ASSERT_EQ(ConsultaBanco(escola.banco(), senha, "SELECT count(*) FROM versao_tavo").size(), 1u)
        << "the database is keyed with the password exactly as written";

    // 2005.2 succeeds and 2005.3 fails with the password inside its statement, which brings it
    // near the report. Single quotes are doubled so that the SQL text stays one literal:
    // 'apostrofos' becomes ''apostrofos''.
    std::map<std::string, std::string> scripts = {
        {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(250))\r\nGO\r\n"},
        {"2005.3.txt",
         "INSERT INTO tabela_inexistente VALUES ('" + Replace(senha, "'", "''") + "')\r\nGO\r\n"},
    };
    const fs::path pacote = escola.MontaPacote("pacote", scripts, kControleDuasVersoes);
    // A web file named with it, where Windows would allow such a name.
    const bool naWeb = senha.find_first_of("\"*?<>|:") == std::string::npos;
    // Of the listed passwords, just the one with double quotes is left out here.
    if (naWeb)
      EscreveArquivo(pacote / "Arquivos_Atualizados" / "Tavo" / ("x" + senha + ".asp"), "novo");

    std::vector<ResultadoProcesso> saidas;
    saidas.push_back(escola.Executa(pacote));
    EXPECT_EQ(saidas.back().status, 1) << saidas.back().erros;
    // The start of the statement must still be readable: hiding the password may not mean leaving
    // the statement out. This fragment contains none of the passwords, not even the single q.
    EXPECT_TRUE(Contem(saidas.back().saida, "INSERT INTO tabela_inexistente VALUES ('"))
        << saidas.back().saida;
    EXPECT_EQ(ConsultaBanco(escola.banco(), senha,
                            "SELECT count(*) FROM sqlite_master WHERE name = 'AVE_AVISO'"),
              std::vector<std::string>{"1"})
        << "2005.2 ran on the database the password opened";
    // On disk the file keeps its real name; it is the messages about it that must hide the
    // password.
    if (naWeb) {
      EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / ("x" + senha + ".asp")), "novo");
    }
    // 2005.3 is still pending after its failure, yet the check gives 0, because it does not find
    // out that the statement would fail.
    saidas.push_back(escola.ExecutaCom(pacote, {"--verificar"}));
    EXPECT_EQ(saidas.back().status, 0) << saidas.back().saida;
    saidas.push_back(escola.ExecutaCom(pacote, {"--restaurar"}));
    EXPECT_EQ(saidas.back().status, 0) << saidas.back().erros;

    // The password is sought as a plain substring. For q that is strict: a q in an ordinary word
    // such as arquivo would fail too.
    for (const ResultadoProcesso& r : saidas) {
      EXPECT_FALSE(Contem(r.saida, senha)) << r.saida;
      EXPECT_FALSE(Contem(r.erros, senha)) << r.erros;
    }
    EXPECT_FALSE(Contem(escola.Diario(), senha)) << escola.Diario();
  }
}

}  // namespace
}  // namespace tavo::teste
