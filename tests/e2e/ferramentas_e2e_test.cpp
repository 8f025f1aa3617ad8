// The options beside the update, through the installed program on real
// files: the check that changes nothing, the restore, the journal, the
// start without a display.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/pacote_e2e.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

std::map<std::string, std::string> ScriptsBons() {
  // Both scripts end in GO and have no blank line, so they contain no lines that would never run
  // and that the check would warn about. 2005.3 needs the table that 2005.2 creates.
  return {
      {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'Reuni\xE3o de pais')\r\nGO\r\n"},
  };
}

// Holds the update lock of a database as another running update would.
class TravaDeOutroProcesso {
 public:
  // The lock lies on a file beside the database, named after it with .lock added, and O_CREAT
  // makes that file when it is missing; a snapshot of the disk must therefore be taken after this
  // object is built. O_CLOEXEC keeps a program started by the test from inheriting the descriptor,
  // which could hold the lock beyond this object's life.
  explicit TravaDeOutroProcesso(const fs::path& banco) {
    const std::string arquivo = banco.string() + ".lock";
    fd_ = open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a lock held elsewhere fail at once instead of hanging the test. A constructor
    // cannot use the ASSERT macros, which return from the function, so a failure is recorded and
    // the object lives on.
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "lock " << arquivo;
  }
  ~TravaDeOutroProcesso() {
    // Closing the one descriptor of the open file releases the lock; the .lock file itself stays
    // on disk.
    if (fd_ >= 0) close(fd_);
  }

 private:
  // -1 means no open file, in which case the destructor closes nothing.
  int fd_ = -1;
};

// Serves the tests with a single scenario; those that spoil several things in turn build a
// separate school for each.
class VerificarE2E : public ::testing::Test {
 protected:
  EscolaDeTeste escola;
};

TEST_F(VerificarE2E, PacoteLimpoDaZeroENaoMudaNadaNoDisco) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // The backup folder and a journal exist beforehand, so a check that appended a line would change
  // the snapshot.
  fs::create_directories(escola.pastaBackup());
  EscreveArquivo(escola.pastaBackup() / "atualizacao.log", "linha anterior\n");
  // Covers the school's drive C, package included, and is taken after the setup so that a
  // difference can come just from the check.
  const auto antes = FotografiaDaArvore(escola.unidadeC());

  auto r = escola.ExecutaCom(pacote, {"--verificar"});
  EXPECT_EQ(r.status, 0) << r.saida << r.erros;
  // Three of the expected lines stop short, at an opening bracket or a colon; the free space, for
  // one, depends on the machine. The two files to copy are index.asp and Logo.GIF.
  for (const char* linha : {
           "[ok] Pacote em C:\\pacote: TAVO VERSÃO 2005.3.\n",
           "[ok] Versão instalada: 2005.1.x.\n",
           "[ok] Versão pendente 2005.2: script 2005.2.txt presente e legível (",
           "[ok] Versão pendente 2005.3: script 2005.3.txt presente e legível (",
           "[ok] Biblioteca de compressão libazip32.so: carrega.\n",
           "[ok] Biblioteca de compressão libaunzip32.so: carrega.\n",
           "[ok] Espaço livre para a cópia de segurança em "
           "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao: ",
           "[ok] Raiz web c:\\inetpub\\wwwroot\\: 2 arquivo(s) do pacote a copiar.\n",
           "[ok] Integridade do banco (PRAGMA quick_check): ok.\n",
           "[ok] Nenhuma outra atualização deste banco está em andamento.\n",
       })
    EXPECT_TRUE(Contem(r.saida, linha)) << linha << "\n" << r.saida;
  // Matched at the very end, so nothing may be printed after the verdict.
  EXPECT_TRUE(r.saida.ends_with("Resultado: a atualização começaria sem problemas.\n")) << r.saida;
  EXPECT_FALSE(Contem(r.saida, "[impede]"));
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(FotografiaDaArvore(escola.unidadeC()), antes)
      << "nothing written, not even the journal";

  // A later update starts and ends as the check said.
  EXPECT_EQ(escola.Executa(pacote).status, 0);
}

// From the temporary folder a finished update took its web files and
// scripts away: the check says there is nothing left to do, as the run
// then does, and finds nothing that would stop it.
TEST_F(VerificarE2E, PacoteJaAplicadoDaPastaTemporariaNaoTemNadaAFazer) {
  // The name makes this a temporary folder, so the run below clears the scripts and
  // Arquivos_Atualizados out of it.
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  ASSERT_EQ(escola.Executa(pacote).status, 0);
  // Guards the scenario: with the folder still there, the check would be looking at an ordinary
  // package.
  ASSERT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));

  auto r = escola.ExecutaCom(pacote, {"--verificar"});
  EXPECT_EQ(r.status, 0) << r.saida << r.erros;
  // In a package not yet applied, a missing Arquivos_Atualizados is an obstacle, as a row of the
  // next test shows; here the same absence has to be read as work already done.
  EXPECT_TRUE(Contem(r.saida,
                     "[ok] Este pacote já foi aplicado: a pasta "
                     "C:\\temp_atualiza_tavo\\Arquivos_Atualizados já foi copiada e "
                     "removida"))
      << r.saida;
  EXPECT_FALSE(Contem(r.saida, "[impede]")) << r.saida;
}

// One row of the table. prepara gets the school and the package folder and spoils one thing before
// the check runs; linha is sought as a part of the output, so it may stop where variable text
// begins.
struct CasoQueImpede {
  const char* nome;
  std::function<void(EscolaDeTeste&, const fs::path& pacote)> prepara;
  const char* linha;  // what the [impede] line says
};

TEST_F(VerificarE2E, CadaCoisaQueImpediriaAAtualizacaoDaUmEOMotivo) {
  // Each row breaks a different thing in a setup that otherwise passes with status 0, so the
  // obstacle found can be put down to that row.
  const std::vector<CasoQueImpede> casos = {
      {"script ausente", [](EscolaDeTeste&, const fs::path& p) { fs::remove(p / "2005.3.txt"); },
       "[impede] Versão pendente 2005.3: o script 2005.3.txt não foi encontrado; a atualização "
       "pararia nesta versão.\n"},
      {"sem controle de versões",
       [](EscolaDeTeste&, const fs::path& p) { fs::remove(p / "controle_versao.txt"); },
       "[impede] Pacote em C:\\pacote: Ocorreu um erro: O arquivo controle_versao.txt não foi "
       "encontrado!\n"},
      {"versão que não é número",
       [](EscolaDeTeste&, const fs::path& p) {
         // 2005.2 stays valid on the first line, so the finding has to name the one bad line.
         EscreveArquivo(p / "controle_versao.txt", "2005.2\r\n2005.x\r\n");
       },
       "[impede] A linha '2005.x' de controle_versao.txt não é uma versão: "},
      {"biblioteca de compressão ausente",
       [](EscolaDeTeste&, const fs::path& p) { fs::remove(p / "libazip32.so"); },
       "[impede] Biblioteca de compressão libazip32.so: Erro ao carregar a biblioteca '"},
      {"pasta onde o pacote traz um arquivo",
       [](EscolaDeTeste& e, const fs::path&) {
         // The file must go first, since create_directories cannot make a folder where a file
         // already has the name. The expected message spells Tavo as the package does, though the
         // folder on disk is tavo.
         fs::remove(e.raizWeb() / "tavo" / "index.asp");
         fs::create_directories(e.raizWeb() / "tavo" / "index.asp");
       },
       "[impede] Raiz web: c:\\inetpub\\wwwroot\\Tavo\\index.asp é uma pasta onde o pacote traz "
       "um arquivo.\n"},
      {"sem Arquivos_Atualizados",
       [](EscolaDeTeste&, const fs::path& p) { fs::remove_all(p / "Arquivos_Atualizados"); },
       "[impede] A pasta C:\\pacote\\Arquivos_Atualizados não pode ser aberta: "},
      {"banco danificado",
       [](EscolaDeTeste& e, const fs::path&) {
         // A page in the middle of the file, far from the schema and from
         // versao_tavo, as a failing disk leaves it.
         std::string bytes = LeArquivo(e.banco());
         // XOR with a value other than zero changes each of the 64 bytes, whatever it held, and
         // keeps the file's length. The database still opens, so this ends as an obstacle with
         // status 1 and not as a check that could not be made.
         for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
         EscreveArquivo(e.banco(), bytes);
       },
       "[impede] Integridade do banco (PRAGMA quick_check): "},
  };
  for (const CasoQueImpede& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The damage done by one row must not reach the next, so each gets its own school.
    EscolaDeTeste e;
    const fs::path pacote = e.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
    // Runs before the snapshot, so that the comparison at the end sees what the check changed and
    // not the damage.
    caso.prepara(e, pacote);
    const auto antes = FotografiaDaArvore(e.unidadeC());

    auto r = e.ExecutaCom(pacote, {"--verificar"});
    EXPECT_EQ(r.status, 1) << r.saida << r.erros;
    EXPECT_TRUE(Contem(r.saida, caso.linha)) << r.saida;
    // The number before problema(s) is not compared, so a row does not fix how many findings its
    // damage causes.
    EXPECT_TRUE(r.saida.ends_with(" problema(s) impediriam a atualização.\n")) << r.saida;
    ExpectSemSenha(r.saida + r.erros);
    EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
  }
}

TEST_F(VerificarE2E, OutraAtualizacaoEmAndamentoImpede) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // Held until the test ends, and taken before the snapshot, which then already contains the .lock
  // file.
  TravaDeOutroProcesso outra(escola.banco());
  const auto antes = FotografiaDaArvore(escola.unidadeC());

  // The check has to report the lock and return. Waiting for its release would never end, since
  // the holder is this very test.
  auto r = escola.ExecutaCom(pacote, {"--verificar"});
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_TRUE(Contem(r.saida, "[impede] Outra atualização deste banco está em andamento ("))
      << r.saida;
  EXPECT_EQ(FotografiaDaArvore(escola.unidadeC()), antes);
}

TEST_F(VerificarE2E, ArquivoSomenteLeituraEAvisoENaoImpede) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // Just the owner's write bit goes. The update replaces such a file anyway, so the finding is a
  // warning and the status stays 0.
  fs::permissions(escola.raizWeb() / "tavo" / "index.asp", fs::perms::owner_write,
                  fs::perm_options::remove);
  auto r = escola.ExecutaCom(pacote, {"--verificar"});
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_TRUE(Contem(r.saida,
                     "[aviso] Raiz web: c:\\inetpub\\wwwroot\\Tavo\\index.asp é somente "
                     "leitura; a atualização o substitui assim mesmo.\n"))
      << r.saida;
}

TEST_F(VerificarE2E, SemBancoOuComSenhaErradaNaoVerificaEDa2) {
  // Like CasoQueImpede but without the package folder, because these rows touch the school's
  // settings or its database.
  struct CasoQueNaoVerifica {
    const char* nome;
    std::function<void(EscolaDeTeste&)> prepara;
    const char* linha;
  };
  // The first text ends at Motivo because the reason after it is not fixed here. The check puts
  // path and reason on one line, where the update breaks the line before Motivo.
  const CasoQueNaoVerifica casos[] = {
      {"senha errada", [](EscolaDeTeste& e) { e.DefineSenhaConfigurada("outra-senha"); },
       "[erro] Não foi possivel abrir uma conexão com o "
       "'c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb'. Motivo: "},
      {"sem banco", [](EscolaDeTeste& e) { fs::remove(e.banco()); },
       "[erro] O banco de dados c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb "
       "não foi encontrado"},
  };
  for (const CasoQueNaoVerifica& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EscolaDeTeste e;
    const fs::path pacote = e.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
    caso.prepara(e);
    const auto antes = FotografiaDaArvore(e.unidadeC());

    auto r = e.ExecutaCom(pacote, {"--verificar"});
    // 2 means that the check could not be made, as opposed to 1, an obstacle found by a check that
    // ran.
    EXPECT_EQ(r.status, 2) << r.saida;
    EXPECT_TRUE(Contem(r.saida, caso.linha)) << r.saida;
    EXPECT_TRUE(r.saida.ends_with("Resultado: não foi possível verificar.\n")) << r.saida;
    EXPECT_FALSE(Contem(r.saida + r.erros, "outra-senha"));
    EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
  }
}

class RestaurarE2E : public ::testing::Test {
 protected:
  // An update that went through: the database before it, and after.
  void Atualiza() {
    // The order matters: bancoAntes is read before the run and is what the backup archive must
    // hold, while bancoDepois is what a restore must set aside.
    pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
    bancoAntes = LeArquivo(escola.banco());
    // An ASSERT macro in a helper leaves the helper, not the test that called it, and needs a
    // function returning void.
    ASSERT_EQ(escola.Executa(pacote).status, 0);
    bancoDepois = LeArquivo(escola.banco());
    // If the update had changed nothing, finding the old bytes after a restore would prove
    // nothing.
    ASSERT_NE(bancoAntes, bancoDepois);
  }
  // Shows which files a restore adds beside the database and, after a refused one, that none was
  // left there.
  std::vector<std::string> PastaDoBanco() {
    std::vector<std::string> nomes;
    // The update lock's file stays beside the database by design.
    for (const auto& e : fs::directory_iterator(escola.banco().parent_path()))
      if (e.path().extension() != ".lock") nomes.push_back(e.path().filename().string());
    // directory_iterator promises no order. Once sorted, QUEL_DAT.mdb comes before the longer
    // names that begin with it, so index 0 is the live database.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  EscolaDeTeste escola;
  fs::path pacote;
  // Whole database files as bytes, empty until Atualiza has run.
  std::string bancoAntes, bancoDepois;
};

TEST_F(RestaurarE2E, DepoisDaAtualizacaoVoltaOBancoDeAntesEGuardaOAtual) {
  Atualiza();
  struct stat antes {};
  // The restored file must end up with the rights the old one had, even though its contents come
  // out of an archive.
  ASSERT_EQ(stat(escola.banco().c_str(), &antes), 0);

  // The third argument sets the program's clock, which gives the name of the database set aside
  // its date and time.
  auto r = escola.ExecutaCom(pacote, {"--restaurar"}, "2007-12-06 11:30:05");
  EXPECT_EQ(r.status, 0) << r.erros;
  // Aside under the moment of the restore; the clock runs on from 11:30:05.
  auto nomes = PastaDoBanco();
  // ASSERT, because nomes[1] is read next.
  ASSERT_EQ(nomes.size(), 2u);
  EXPECT_EQ(nomes[0], "QUEL_DAT.mdb");
  const std::string aoLado = nomes[1];
  // 06122007-1130 means 6 December 2007, 11:30. The seconds are left out of the comparison, since
  // the clock may have passed 05 by the time the name is made.
  EXPECT_EQ(aoLado.rfind("QUEL_DAT.mdb.antes-restauracao-06122007-1130", 0), 0u) << aoLado;
  // aoLado goes into the expected message, so the name told to the user has to be the one on disk.
  // index.asp is the web file put back, and Logo.GIF the one the update had created.
  EXPECT_EQ(r.saida,
            "Banco c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb restaurado da cópia "
            "DADOS_2005.1.x_06122007.zip (versão 2005.1.x). O banco anterior ficou em "
            "c:\\inetpub\\wwwroot\\tavo\\bd\\" +
                aoLado +
                ". Arquivos web: 1 posto(s) de volta, 1 criado(s) pela atualização removido(s), "
                "1 pasta(s) criada(s) removida(s).\n");
  EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes) << "the database as it was before";
  EXPECT_TRUE(LeArquivo(escola.banco().parent_path() / aoLado) == bancoDepois)
      << "the current one kept aside";
  struct stat depois {};
  ASSERT_EQ(stat(escola.banco().c_str(), &depois), 0);
  EXPECT_EQ(depois.st_mode, antes.st_mode);
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});

  // The archive named, once more, at the same moment: the second restore
  // sets the first result aside under a name of its own.
  r = escola.ExecutaCom(pacote, {"--restaurar", "DADOS_2005.1.x_06122007.zip"},
                        "2007-12-06 11:30:05");
  EXPECT_EQ(r.status, 0) << r.erros;
  nomes = PastaDoBanco();
  // The live database and two set aside: the archive could be used again, and the copy from the
  // first restore was not overwritten.
  ASSERT_EQ(nomes.size(), 3u);
  EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes);
  EXPECT_TRUE(LeArquivo(escola.banco().parent_path() / aoLado) == bancoDepois);

  const std::string diario = escola.Diario();
  // Stops after the tens of the seconds, so 11:30:00 to 11:30:09 match.
  EXPECT_TRUE(Contem(diario, "06/12/2007 11:30:0")) << diario;
  EXPECT_TRUE(Contem(diario,
                     " início: AtualizaTavo 1.00 (restauração), pasta do programa "
                     "C:\\pacote\n"))
      << diario;
  // The journal carries the same sentence as standard output; it is compared here up to the
  // version.
  EXPECT_TRUE(Contem(diario,
                     "restauração: Banco c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb "
                     "restaurado da cópia DADOS_2005.1.x_06122007.zip (versão 2005.1.x)."))
      << diario;
  EXPECT_TRUE(Contem(diario, "fim: situação 0 (banco restaurado)\n"));
  ExpectSemSenha(diario + r.saida + r.erros);
}

TEST_F(RestaurarE2E, ArquivoDanificadoSenhaErradaOuTravaNaoMudamOBanco) {
  Atualiza();
  const fs::path zip = escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip";
  // The good archive is kept in memory so that the rows that damage it can be undone. Unlike the
  // check's table, these rows share one school.
  const std::string zipBom = LeArquivo(zip);
  // A refused restore must leave this same list of names.
  const auto pastaAntes = PastaDoBanco();

  // prepara breaks something and desfaz mends it, so a row leaves nothing behind for the next.
  // arquivo stays null unless a row gives it, and --restaurar is then passed without a name.
  struct Caso {
    const char* nome;
    std::function<void()> prepara, desfaz;
    const char* motivo;
    const char* arquivo = nullptr;  // the archive named, if any
  };
  // Declared outside the rows because two lambdas share it by reference: one takes the lock before
  // the program starts, the other drops it after the program has ended.
  std::unique_ptr<TravaDeOutroProcesso> trava;
  const std::vector<Caso> casos = {
      {"conteúdo alterado",
       [&] {
         // Sixteen changed bytes in the middle leave the zip's directory at the end of the file in
         // place, so it still counts as a zip, but a damaged one. The next row cuts the file in
         // half, which takes that directory away, and expects a different reason.
         std::string b = zipBom;
         for (size_t i = b.size() / 2; i < b.size() / 2 + 16; ++i) b[i] ^= 0x21;
         EscreveArquivo(zip, b);
       },
       [&] { EscreveArquivo(zip, zipBom); }, "DADOS_2005.1.x_06122007.zip está danificado"},
      {"arquivo cortado", [&] { EscreveArquivo(zip, zipBom.substr(0, zipBom.size() / 2)); },
       [&] { EscreveArquivo(zip, zipBom); }, "DADOS_2005.1.x_06122007.zip não é um arquivo zip"},
      {"senha errada", [&] { escola.DefineSenhaConfigurada("outra-senha"); },
       [&] { escola.DefineSenhaConfigurada(EscolaDeTeste::kSenha); },
       "o banco guardado na cópia não abre com a senha configurada: "},
      {"outra atualização", [&] { trava = std::make_unique<TravaDeOutroProcesso>(escola.banco()); },
       [&] { trava.reset(); }, "outra atualização deste banco está em andamento"},
      {"arquivo que não existe", [] {}, [] {}, "não foi encontrado.", "DADOS_nenhum.zip"},
      // A drive the settings do not map is a failure no refusal foresees:
      // told as the program tells any failure nothing handled.
      {"unidade sem mapa", [] {}, [] {},
       "restaurar: Ocorreu um erro: Caminho não encontrado: d:\\copias\\DADOS_x.zip. O banco",
       "d:\\copias\\DADOS_x.zip"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.prepara();
    // Without a name the program has to find the archive itself; the one update run here has left
    // one.
    std::vector<std::string> argumentos = {"--restaurar"};
    if (caso.arquivo) argumentos.push_back(caso.arquivo);
    auto r = escola.ExecutaCom(pacote, argumentos);
    // Mended right after the run, so the next row starts from a whole school whatever the
    // expectations find. The database is also read below with the lock already released.
    caso.desfaz();
    EXPECT_EQ(r.status, 2) << r.saida << r.erros;
    // Unlike the check, a refused restore says nothing on standard output; the reason goes to
    // standard error.
    EXPECT_EQ(r.saida, "");
    // The opening, the reason and the closing sentence are checked apart, because the reason can
    // carry text that is not fixed here.
    EXPECT_TRUE(r.erros.starts_with("AtualizaTavo: Não foi possível restaurar: ")) << r.erros;
    EXPECT_TRUE(Contem(r.erros, caso.motivo)) << r.erros;
    EXPECT_TRUE(r.erros.ends_with(" O banco atual não foi mudado.\n")) << r.erros;
    EXPECT_FALSE(Contem(r.erros, "outra-senha"));
    ExpectSemSenha(r.erros);
    EXPECT_TRUE(LeArquivo(escola.banco()) == bancoDepois) << "the current database untouched";
    EXPECT_EQ(PastaDoBanco(), pastaAntes) << "no temporary file, nothing set aside";
  }
  EXPECT_TRUE(Contem(escola.Diario(), "fim: situação 2 (nada foi restaurado)\n"));
  ExpectSemSenha(escola.Diario());
}

class DiarioE2E : public ::testing::Test {
 protected:
  // The journal's lines, each without its date, time and run, which are
  // checked for their form; `execucoes` gets each line's run. A size and
  // a time, which depend on the machine, read "N" and "T".
  static std::vector<std::string> Eventos(const std::string& diario,
                                          std::vector<std::string>* execucoes = nullptr) {
    // Group 1 is the run's name, digits, a hyphen and six digits; group 2 is the event. The date
    // is fixed to the day the runs are given, so a line stamped with the machine's own date counts
    // as malformed.
    static const std::regex kForma(R"(^06/12/2007 \d\d:\d\d:\d\d \[(\d+-\d{6})\] (.*)$)");
    static const std::regex kBytes(R"(\(\d+ bytes\))");
    // The time has a comma and three decimals and must end the line: "2005.2 em 0,012 s" becomes
    // "2005.2 em T s".
    static const std::regex kTempo(R"( em \d+,\d{3} s$)");
    std::vector<std::string> eventos;
    std::istringstream linhas(diario);
    for (std::string linha; std::getline(linhas, linha);) {
      std::smatch partes;
      // regex_match needs the whole line to fit. A line that does not is recorded as a failure and
      // skipped, so the rest can still be compared.
      if (!std::regex_match(linha, partes, kForma)) {
        ADD_FAILURE() << "fora da forma: " << linha;
        continue;
      }
      // Pushed together with the event, so both lists keep the same length and order.
      if (execucoes) execucoes->push_back(partes[1]);
      eventos.push_back(std::regex_replace(std::regex_replace(partes[2].str(), kBytes, "(N bytes)"),
                                           kTempo, " em T s"));
    }
    return eventos;
  }
  EscolaDeTeste escola;
};

// What the journal says a run did: the archive made (its final name and
// size), how many web files were copied, each version applied with its
// time; the per-file progress lines are counted, not written. Each run's
// lines carry its own name.
TEST_F(DiarioE2E, SucessoEFalhaFicamNoDiarioUmAposOutroSemASenha) {
  // The control file names just 2005.2, although the 2005.3 script lies in the package too. That
  // list decides what is applied, so the database stops at 2005.2.x.
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), "2005.2\r\n");
  ASSERT_EQ(escola.Executa(pacote).status, 0);
  const std::vector<std::string> sucesso = {
      "início: AtualizaTavo 1.00 (sem janela), pasta do programa C:\\pacote",
      "pacote: TAVO VERSÃO 2005.2",
      "andamento: Aguarde! Criando cópia de segurança...",
      "cópia de segurança: c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.1.x_"
      "06122007.zip (N bytes)",
      "cópia: 2 arquivo(s) copiado(s) para a raiz web, 3 subpasta(s) lida(s)",
      "andamento: Aguarde! Atualizando o banco de dados...",
      "versão aplicada: 2005.2 em T s",
      "mensagem: AtualizaTavo: Atualização Finalizada com sucesso!",
      "fim: situação 0 (sucesso)",
  };
  EXPECT_EQ(Eventos(escola.Diario()), sucesso) << escola.Diario();
  // Eventos replaces the size with N, so the real number is compared here with the file on disk.
  EXPECT_TRUE(Contem(
      escola.Diario(),
      "DADOS_2005.1.x_06122007.zip (" +
          std::to_string(fs::file_size(escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip")) +
          " bytes)\n"));

  // A second package whose second version fails, run twice the same day:
  // its lines follow the first run's, and the second time the archive of
  // the same name is moved aside, under the name the journal gives.
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] = "INSERT INTO tabela_inexistente\r\n VALUES (1)\r\nGO\r\n";
  // Built in the same school, now at 2005.2.x, so of the two listed versions just 2005.3 is
  // pending, and it fails.
  const fs::path outro = escola.MontaPacote("outro", scripts, kControleDuasVersoes);
  auto r = escola.Executa(outro);
  ASSERT_EQ(r.status, 1);
  // The failure left the database at 2005.2.x on the same day, so this run wants the same archive
  // name as the one before it.
  ASSERT_EQ(escola.Executa(outro).status, 1);
  std::vector<std::string> execucoes;
  const std::vector<std::string> eventos = Eventos(escola.Diario(), &execucoes);
  // Makes the iterator arithmetic below valid and leaves at least one event in falhas for front().
  ASSERT_GT(eventos.size(), sucesso.size());
  EXPECT_EQ(std::vector<std::string>(eventos.begin(), eventos.begin() + sucesso.size()), sucesso);
  const std::vector<std::string> falhas(eventos.begin() + sucesso.size(), eventos.end());
  // Both failing runs begin with the same line, so its second occurrence marks where the second
  // run starts. The search begins at index 1 to pass over the first.
  const size_t segunda =
      std::find(falhas.begin() + 1, falhas.end(), falhas.front()) - falhas.begin();
  // Without a second occurrence, find gives end and segunda equals the size.
  ASSERT_LT(segunda, falhas.size()) << escola.Diario();
  const std::vector<std::string> falha(falhas.begin(), falhas.begin() + segunda);
  EXPECT_EQ(falha.front(), "início: AtualizaTavo 1.00 (sem janela), pasta do programa C:\\outro");
  EXPECT_EQ(falha.back(), "fim: situação 1 (relatório de erros)");
  EXPECT_TRUE(Contem(escola.Diario(),
                     " cópia de segurança: c:\\inetpub\\wwwroot\\tavo\\"
                     "bkp_atualizacao\\DADOS_2005.2.x_06122007.zip ("));
  EXPECT_TRUE(Contem(escola.Diario(),
                     " bytes); a cópia anterior com esse nome passou a se chamar "
                     "DADOS_2005.2.x_06122007.1.zip\n"))
      << escola.Diario();
  EXPECT_TRUE(fs::exists(escola.pastaBackup() / "DADOS_2005.2.x_06122007.1.zip"));
  // Three runs, three names, each on every line of its run and no other.
  std::vector<std::string> nomes;
  // Neighbouring equal names count once. Runs in the order A, B, A would give three names here but
  // two in the set below, so a name that came back later would be noticed.
  for (const std::string& e : execucoes)
    if (nomes.empty() || nomes.back() != e) nomes.push_back(e);
  EXPECT_EQ(nomes.size(), 3u) << escola.Diario();
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()).size(), nomes.size());
  // The whole report, line by line, as standard output had it.
  std::vector<std::string> relatorio;
  // The prefix takes 12 bytes, not 11, because its accented o is two bytes in UTF-8. Blank lines
  // of the report stay in the list as empty strings.
  for (const std::string& e : falha)
    if (e.rfind("relatório: ", 0) == 0) relatorio.push_back(e.substr(12));
  std::string juntado;
  // The report's first line is not blank, so an empty juntado can only mean that no line was added
  // yet, and no line end goes before it.
  for (const std::string& l : relatorio) juntado += (juntado.empty() ? "" : "\r\n") + l;
  std::string saida = r.saida;
  // The join puts no line end after the last line, so the one that closes the output is taken off
  // before comparing.
  if (saida.ends_with("\r\n")) saida.resize(saida.size() - 2);
  EXPECT_EQ(juntado, saida) << escola.Diario();
  EXPECT_EQ(relatorio.at(0), ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<");
  EXPECT_TRUE(
      Contem(escola.Diario(), "relatório: SQL:  INSERT INTO tabela_inexistente VALUES (1)\n"));
  ExpectSemSenha(escola.Diario());
}

TEST_F(DiarioE2E, BancoQueNaoAbreFicaNoDiarioQuandoAPastaJaExiste) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  // A run that cannot open the database ends before it makes this folder, and then there is no
  // journal; created beforehand, the folder gives the journal a place.
  fs::create_directories(escola.pastaBackup());
  escola.DefineSenhaConfigurada("outra-senha-longa");
  ASSERT_EQ(escola.Executa(pacote).status, 2);
  const std::string diario = escola.Diario();
  EXPECT_TRUE(Contem(diario,
                     " mensagem: TAVO: Não foi possivel abrir uma conexão com o "
                     "'c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb'."))
      << diario;
  // The run is closed in the journal even though it stopped early, and this line must be the last
  // one.
  EXPECT_TRUE(diario.ends_with(" fim: situação 2 (encerrado por uma mensagem de falha)\n"));
  EXPECT_FALSE(Contem(diario, "outra-senha-longa"));
  ExpectSemSenha(diario);
}

TEST_F(DiarioE2E, RelatorioComNulSaiInteiroNaSaidaPadrao) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] =
      std::string("INSERT INTO tabela_inexistente VALUES ('a\0b')\r\nGO\r\n", 52);
  const fs::path pacote = escola.MontaPacote("pacote", scripts, kControleDuasVersoes);
  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 1) << r.erros;
  const size_t nul = r.saida.find('\0');
  // ASSERT, since substr throws when it is given npos.
  ASSERT_NE(nul, std::string::npos) << "the report was cut at its NUL";
  // Looking from the NUL onwards proves that the output was not cut as a C string would be. In the
  // journal check after this, EF BF BD is U+FFFD in UTF-8, and the literal is split because the b
  // that follows would be read as part of the hex escape.
  EXPECT_TRUE(Contem(r.saida.substr(nul), "b')")) << "what follows the NUL is there too";
  // The journal keeps one line per event: the NUL is shown, not written.
  EXPECT_TRUE(Contem(escola.Diario(),
                     "VALUES ('a\xEF\xBF\xBD"
                     "b')"))
      << escola.Diario();
}

TEST(InicioE2E, SemTelaAjudaVersaoEOpcaoDesconhecida) {
  EscolaDeTeste escola;
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const std::string programa = (pacote / "AtualizaTavo").string();

  // With no option the program wants to open its window. Without a display it has to end with its
  // own status and a hint; 134 would be 128 plus signal 6, SIGABRT.
  auto semTela = escola.ExecutaCom(pacote, {});
  EXPECT_EQ(semTela.status, 2) << "not Qt's abort (134)";
  EXPECT_EQ(semTela.erros,
            "AtualizaTavo: não há uma tela para abrir a janela do atualizador.\n"
            "Para atualizar sem janela, use: AtualizaTavo --sem-janela\n");
  EXPECT_FALSE(fs::exists(escola.pastaBackup()));

  // A display that is named but does not answer.
  auto telaMuda =
      ExecutaProcesso({programa}, {{"DISPLAY", TelaQueNaoExiste()},
                                   {"QT_QPA_PLATFORM", ""},
                                   {"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()}});
  // Just the end of the error output is compared below, so other text may come before the hint.
  EXPECT_EQ(telaMuda.status, 2);
  EXPECT_TRUE(
      telaMuda.erros.ends_with("Para atualizar sem janela, use: AtualizaTavo --sem-janela\n"))
      << telaMuda.erros;

  for (const char* opcao : {"--ajuda", "--help"}) {
    auto ajuda = escola.ExecutaCom(pacote, {opcao});
    EXPECT_EQ(ajuda.status, 0);
    // The help must name these options and the journal's file; the wording around them is left
    // free.
    for (const char* o : {"--sem-janela", "--verificar", "--ensaiar", "--restaurar [ARQUIVO | N]",
                          "--copias", "--version", "--ajuda, --help", "atualizacao.log"})
      EXPECT_TRUE(Contem(ajuda.saida, o)) << o << "\n" << ajuda.saida;
  }
  for (const char* opcao : {"--versao", "--version"}) {
    auto versao = escola.ExecutaCom(pacote, {opcao});
    EXPECT_EQ(versao.status, 0) << opcao;
    // Both spellings must print this one line and nothing more on standard output.
    EXPECT_EQ(versao.saida, "AtualizaTavo 1.00\n") << opcao;
  }

  // Each of the two options is valid alone; together they are refused.
  auto errada = escola.ExecutaCom(pacote, {"--verificar", "--sem-janela"});
  EXPECT_EQ(errada.status, 2);
  auto desconhecida = escola.ExecutaCom(pacote, {"--atualizar"});
  EXPECT_EQ(desconhecida.status, 2);
  EXPECT_EQ(desconhecida.erros,
            "AtualizaTavo: Opção desconhecida: --atualizar. Use --ajuda para ver as opções.\n");
  EXPECT_FALSE(fs::exists(escola.pastaBackup())) << "none of them started an update";
}

}  // namespace
}  // namespace tavo::teste
