// The installed program on a real drive, database and package, with the
// faults a school server meets: another program writing meanwhile, kill -9
// at each stage, two operators at once, bad scripts, a damaged database,
// a hostile version label. Each case checks the database, the archive, the
// web root, and that no output holds the password.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/codificacao.h"
#include "platform/relogio.h"
#include "platform/trava_atualizacao.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/escritor.h"
#include "tests/falhas/processo_em_curso.h"
#include "tests/support/fotografia_arvore.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

std::map<std::string, std::string> ScriptsBons() {
  return {
      {"2005.2.txt",
       "CREATE TABLE AVE_AVISO (codigo integer primary key, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'Reuniao de pais')\r\nGO\r\n"},
  };
}

// A script of many batches, one row each, that may run twice: the rows are
// keyed, so a second run leaves the same rows.
std::string ScriptLongo(int batches) {
  std::string s = "CREATE TABLE IF NOT EXISTS LONGA (n integer primary key, t text)\r\nGO\r\n";
  for (int i = 1; i <= batches; ++i)
    s += "INSERT OR REPLACE INTO LONGA VALUES (" + std::to_string(i) + ", 'linha')\r\nGO\r\n";
  return s;
}

// A version runs in one transaction, so thousands of rows are written in a
// blink; a batch that only computes (seconds of CPU) keeps the version
// open after them, so that a kill or a second run always meets it under
// way, however fast or loaded the machine.
const char* const kLoteDemorado =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000000) "
    "SELECT count(*) FROM c\r\nGO\r\n";

// What the sqlcipher shell prints for a statement on any file keyed with
// the test password.
std::string Shell(const fs::path& banco, const std::string& comandos) {
  auto r = ExecutaProcesso(
      {"sqlcipher", "-batch", "-noheader", "-list", banco.string()}, {}, {},
      "PRAGMA key = '" + std::string(EscolaDeTeste::kSenha) + "';\n" + comandos + ";\n");
  return r.saida + r.erros;
}

std::string Integridade(const fs::path& banco) {
  return Shell(banco, "PRAGMA integrity_check");
}

class FalhasDaAtualizacao : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Ambiente() const {
    return {{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()}, {"DISPLAY", ""}};
  }

  // The program unattended, running beside the test with its clock started
  // at the given local moment, as a child of the test itself (no shell or
  // wrapper between them) so that killing it kills the program.
  std::unique_ptr<ProcessoEmCurso> Inicia(const fs::path& pacote,
                                          const std::string& momento = "2007-12-06 10:00:00") {
    auto ambiente = Ambiente();
    ambiente[kVariavelAgora] = momento;
    return std::make_unique<ProcessoEmCurso>(
        std::vector<std::string>{(pacote / "AtualizaTavo").string(), "--sem-janela"}, ambiente,
        saidas.caminho());
  }

  void RefazBanco(int megabytes) {
    fs::remove(escola.banco());
    auto r = ExecutaProcesso(
        {TAVO_BANCO_DEMO, escola.banco().string(), "--tamanho-mb", std::to_string(megabytes)},
        {{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()}});
    ASSERT_EQ(r.status, 0) << r.erros;
  }

  // The archive of the backup folder for a date part and installed label,
  // unpacked into a folder of its own.
  fs::path Restaura(const std::string& data, const std::string& rotulo = "2005.1.x") {
    const fs::path zip = escola.pastaBackup() / ("DADOS_" + rotulo + "_" + data + ".zip");
    const fs::path destino = saidas / ("restaurado-" + data);
    auto r = ExecutaProcesso({"unzip", "-o", "-q", zip.string(), "-d", destino.string()});
    EXPECT_EQ(r.status, 0) << zip << "\n" << r.erros;
    return destino / "QUEL_DAT.mdb";
  }

  void ExpectSemSenha(const std::string& saidas) {
    EXPECT_EQ(saidas.find(EscolaDeTeste::kSenha), std::string::npos);
    EXPECT_EQ(saidas.find("BALDUQRINO"), std::string::npos);
  }

  void ExpectLivre() {
    EXPECT_FALSE(TravaAtualizacao::Ocupada(escola.banco())) << "the update lock is free again";
  }

  // A whole update went through: versions, web files, database sound.
  void ExpectAtualizado() {
    EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.3.x"});
    EXPECT_EQ(escola.Sql("select titulo from AVE_AVISO"),
              std::vector<std::string>{"Reuniao de pais"});
    EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
    EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "imagens" / "Logo.GIF"), "GIF89a");
    EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "config.asp"), "configuração local\r\n");
    EXPECT_EQ(Integridade(escola.banco()), "ok\n");
    EXPECT_FALSE(fs::exists(fs::path(escola.banco().string() + "-journal")))
        << "no journal left beside the database";
  }

  PastaTemporaria saidas;
  EscolaDeTeste escola;
};

// Ten updates, each with another program writing from the moment the
// backup begins until its archive is in place (its commits wait for the
// archive): every archive opens and passes integrity_check and holds whole
// batches only, and nothing the writer saw committed is missing.
TEST_F(FalhasDaAtualizacao, EscritorDuranteOBackupDezVezesDezArquivosIntegros) {
  RefazBanco(100);
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  int totalLotes = 0, atualizadas = 0;
  for (int vez = 1; vez <= 10; ++vez) {
    SCOPED_TRACE("run " + std::to_string(vez));
    char data[16], momento[32];
    std::snprintf(data, sizeof data, "%02d122007", vez);
    std::snprintf(momento, sizeof momento, "2007-12-%02d 10:00:00", vez);
    std::string rotulo = Shell(escola.banco(), "SELECT versao FROM versao_tavo");
    rotulo.pop_back();
    const fs::path arquivo = escola.pastaBackup() / ("DADOS_" + rotulo + "_" + data + ".zip");

    Escritor escritor(escola.banco(), EscolaDeTeste::kSenha, saidas.caminho());
    ASSERT_TRUE(Aguarda([&] { return escritor.Pronto(); }, std::chrono::seconds(30)));
    // The backup folder is made just before the archive is written, after
    // the run's own reading of the database: from then on the writer runs.
    fs::remove_all(escola.pastaBackup());
    auto programa = Inicia(pacote, momento);
    EXPECT_TRUE(programa->EsperaAte([&] { return fs::exists(escola.pastaBackup()); }))
        << programa->Erros();
    escritor.Comeca();
    EXPECT_TRUE(programa->EsperaAte([&] { return fs::exists(arquivo); })) << programa->Erros();
    EXPECT_EQ(escritor.Para(), 0) << "the writer waited instead of failing";
    const int lotes = escritor.LotesGravados();
    EXPECT_GT(lotes, 0) << "the writer wrote during the backup";
    totalLotes += lotes;
    const int status = programa->Espera();
    const std::string saidaToda = programa->Saida() + programa->Erros();
    ExpectSemSenha(saidaToda);
    // Every connection waits for the writer's lock, so the writer never
    // stops the run.
    EXPECT_EQ(status, 0) << saidaToda;
    if (status == 0) ++atualizadas;

    ASSERT_TRUE(fs::exists(arquivo)) << programa->Erros();
    const fs::path destino = saidas / ("restaurado-" + std::to_string(vez));
    const fs::path guardado = saidas / arquivo.filename();
    fs::rename(arquivo, guardado);
    auto unzip = ExecutaProcesso({"unzip", "-o", "-q", guardado.string(), "-d", destino.string()});
    ASSERT_EQ(unzip.status, 0) << unzip.erros;
    const fs::path restaurado = destino / "QUEL_DAT.mdb";
    EXPECT_EQ(Integridade(restaurado), "ok\n") << "the archive of run " << vez;
    // Whole batches only: a batch the writer had begun is all there or not
    // at all.
    EXPECT_EQ(Shell(restaurado, "SELECT count(*) % " + std::to_string(Escritor::kLinhasPorLote) +
                                    " FROM escrita"),
              "0\n");
    EXPECT_EQ(Integridade(escola.banco()), "ok\n");
    EXPECT_EQ(Shell(escola.banco(), "SELECT count(*) FROM escrita"),
              std::to_string(totalLotes * Escritor::kLinhasPorLote) + "\n")
        << "every committed batch is in the database";
    ExpectLivre();
  }
  std::cout << "[ figures  ] 10 runs with a writer, " << totalLotes << " batches committed, "
            << atualizadas << " runs updated to the end\n";
  ExpectAtualizado();
}

// The web application keeps the database in WAL mode and writes all the
// time, its commits still in the -wal when the backup begins, asking for
// checkpoints of its own besides the engine's. Ten updates: every archive
// opens clean and holds every batch committed before the run began and
// whole batches only (a snapshot); nothing committed is missing from the
// database.
TEST_F(FalhasDaAtualizacao, EscritorEmModoWalComCheckpointsDezArquivosInteirosEIntegros) {
  RefazBanco(60);
  ASSERT_EQ(Shell(escola.banco(), "PRAGMA journal_mode = WAL"), "wal\n");
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  int atualizadas = 0, lotesNoWal = 0;
  for (int vez = 1; vez <= 10; ++vez) {
    SCOPED_TRACE("run " + std::to_string(vez));
    char data[16], momento[32];
    std::snprintf(data, sizeof data, "%02d122007", vez);
    std::snprintf(momento, sizeof momento, "2007-12-%02d 10:00:00", vez);
    std::string rotulo = Shell(escola.banco(), "SELECT versao FROM versao_tavo");
    rotulo.pop_back();
    const fs::path arquivo = escola.pastaBackup() / ("DADOS_" + rotulo + "_" + data + ".zip");
    fs::remove_all(escola.pastaBackup());

    Escritor escritor(escola.banco(), EscolaDeTeste::kSenha, saidas.caminho(),
                      Escritor::Checkpoints::AlemDosDoMotor);
    ASSERT_TRUE(Aguarda([&] { return escritor.Pronto(); }, std::chrono::seconds(30)));
    escritor.Comeca();
    ASSERT_TRUE(Aguarda([&] { return escritor.LotesGravados() >= 3; }, std::chrono::seconds(60)));
    const fs::path wal = escola.banco().string() + "-wal";
    if (fs::exists(wal) && fs::file_size(wal) > 0) ++lotesNoWal;
    const int antes = escritor.UltimoLoteGravado();
    auto programa = Inicia(pacote, momento);
    EXPECT_TRUE(programa->EsperaAte([&] { return fs::exists(arquivo); })) << programa->Erros();
    const int duranteOBackup = escritor.UltimoLoteGravado() - antes;
    EXPECT_EQ(escritor.Para(), 0) << "the writer never failed";
    const int status = programa->Espera();
    const std::string saidaToda = programa->Saida() + programa->Erros();
    ExpectSemSenha(saidaToda);
    EXPECT_EQ(status, 0) << saidaToda;
    if (status == 0) ++atualizadas;
    std::cout << "[ figures  ] run " << vez << ": " << antes << " batches before the run, "
              << duranteOBackup << " while the backup was made\n";

    ASSERT_TRUE(fs::exists(arquivo)) << programa->Erros();
    const fs::path destino = saidas / ("restaurado-wal-" + std::to_string(vez));
    auto unzip = ExecutaProcesso({"unzip", "-o", "-q", arquivo.string(), "-d", destino.string()});
    ASSERT_EQ(unzip.status, 0) << unzip.erros;
    const fs::path restaurado = destino / "QUEL_DAT.mdb";
    EXPECT_EQ(Integridade(restaurado), "ok\n") << "the archive of run " << vez;
    const std::string lotes =
        Shell(restaurado, "SELECT count(*), coalesce(max(lote), 0) FROM escrita");
    int linhas = -1, ultimo = -1;
    ASSERT_EQ(std::sscanf(lotes.c_str(), "%d|%d", &linhas, &ultimo), 2) << lotes;
    EXPECT_EQ(linhas, ultimo * Escritor::kLinhasPorLote) << "batches 1 to the last, each whole";
    EXPECT_GE(ultimo, antes) << "every batch committed before the run began is in the archive";
    EXPECT_EQ(Integridade(escola.banco()), "ok\n");
    EXPECT_EQ(Shell(escola.banco(), "SELECT count(*) FROM escrita"),
              std::to_string(escritor.UltimoLoteGravado() * Escritor::kLinhasPorLote) + "\n")
        << "every committed batch is in the database";
    ExpectLivre();
  }
  std::cout << "[ figures  ] 10 WAL runs, " << lotesNoWal << " begun with commits in the -wal, "
            << atualizadas << " updated to the end\n";
  ExpectAtualizado();
}

// A web request that keeps an old snapshot of a WAL database open for
// longer than the lock wait keeps the holder from having every commit in the
// main file: the run stops before the web files or the database change,
// says why, and the next run, once the reader is gone, goes through.
TEST_F(FalhasDaAtualizacao, LeitorParadoEmModoWalParaARodadaAntesDeMudarQualquerCoisa) {
  ASSERT_EQ(Shell(escola.banco(), "PRAGMA journal_mode = WAL"), "wal\n");
  std::string configuracao = LeArquivo(escola.ArquivoDeConfiguracao());
  configuracao.replace(configuracao.find("[banco]\n"), 8, "[banco]\nespera_segundos = 1\n");
  EscreveArquivo(escola.ArquivoDeConfiguracao(), configuracao);
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const auto imagensAntes = ConteudoDaArvore(escola.raizWeb() / "tavo" / "imagens");
  const std::string paginaAntes = LeArquivo(escola.raizWeb() / "tavo" / "index.asp");

  const pid_t leitor = Escritor::LeitorParadoAtrasDeUmLote(escola.banco(), EscolaDeTeste::kSenha);
  auto r = escola.Executa(pacote);
  ::kill(leitor, SIGKILL);
  ::waitpid(leitor, nullptr, 0);
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.saida + r.erros).find("outro programa mantém uma leitura aberta"), std::string::npos)
      << r.saida << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(ConteudoDaArvore(escola.raizWeb() / "tavo" / "imagens"), imagensAntes);
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), paginaAntes) << "nothing copied";
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});
  EXPECT_EQ(escola.Sql("select count(*) from escrita"), std::vector<std::string>{"50"})
      << "the reader's committed batch is kept";
  ExpectLivre();

  auto deNovo = escola.Executa(pacote);
  EXPECT_EQ(deNovo.status, 0) << deNovo.erros;
  ExpectAtualizado();
}

// A writer killed in the middle of a batch too large for its cache leaves
// a hot journal and a file holding part of the batch. The backup resolves
// the journal first: the archive holds the database without that batch.
TEST_F(FalhasDaAtualizacao, DiarioQuenteDeUmEscritorMortoResolvidoAntesDaCopia) {
  RefazBanco(20);
  Escritor::MorreNoMeioDeUmLote(escola.banco(), EscolaDeTeste::kSenha);
  ASSERT_TRUE(fs::exists(escola.banco().string() + "-journal")) << "a hot journal to resolve";
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  const fs::path restaurado = Restaura("06122007");
  EXPECT_EQ(Integridade(restaurado), "ok\n");
  EXPECT_EQ(Shell(restaurado, "SELECT count(*) FROM escrita"), "0\n") << "the dead batch undone";
  EXPECT_EQ(Shell(restaurado, "SELECT versao FROM versao_tavo"), "2005.1.x\n");
  ExpectAtualizado();
  ExpectLivre();
}

// kill -9 of the program while the backup is being written: the holder of
// the database goes with it, no lock stays, and the next run finishes.
TEST_F(FalhasDaAtualizacao, Kill9DuranteOBackupEDepoisUmaRodadaQueTermina) {
  RefazBanco(60);
  const std::string bancoAntes = LeArquivo(escola.banco());
  const auto raizAntes = ConteudoDaArvore(escola.raizWeb() / "tavo" / "imagens");
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);

  auto programa = Inicia(pacote);
  pid_t retentor = -1;
  // The backup folder is made just before the archive is written.
  ASSERT_TRUE(programa->EsperaAte([&] {
    return fs::exists(escola.pastaBackup()) && (retentor = RetentorDe(programa->pid())) > 0;
  })) << programa->Erros();
  programa->MataSoOPrograma();
  EXPECT_EQ(programa->Espera(), -1);
  EXPECT_TRUE(Aguarda([&] { return !Vivo(retentor); }, std::chrono::seconds(5)))
      << "the holder dies with the program";
  ExpectSemSenha(programa->Saida() + programa->Erros());

  EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes) << "the database as it was";
  EXPECT_EQ(ConteudoDaArvore(escola.raizWeb() / "tavo" / "imagens"), raizAntes);
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_FALSE(fs::exists(escola.pastaBackup() / "DADOS_2005.1.x_06122007.zip"))
      << "no archive placed half-written";
  ExpectLivre();

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(LeArquivo(Restaura("06122007")), bancoAntes) << "the archive holds the database";
  ExpectAtualizado();
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  ExpectLivre();
}

// kill -9 while the web files are copied: the database is untouched, and
// the package still holds its files, so the next run copies and finishes.
TEST_F(FalhasDaAtualizacao, Kill9DuranteACopiaEDepoisUmaRodadaQueTermina) {
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  for (int i = 0; i < 3000; ++i)
    EscreveArquivo(pacote / "Arquivos_Atualizados" / "Tavo" / "muitos" /
                       ("arquivo" + std::to_string(i) + ".asp"),
                   std::string(4096, 'x'));
  const std::string bancoAntes = LeArquivo(escola.banco());

  auto programa = Inicia(pacote);
  ASSERT_TRUE(programa->EsperaAte([&] {
    return programa->Erros().find("Copiando o arquivo") != std::string::npos;
  })) << programa->Erros();
  programa->MataSoOPrograma();
  EXPECT_EQ(programa->Espera(), -1);
  ExpectSemSenha(programa->Saida() + programa->Erros());
  EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes) << "the copy comes before the database";
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados" / "Tavo" / "index.asp"));
  // Whatever was copied is whole.
  const fs::path muitos = escola.raizWeb() / "tavo" / "muitos";
  if (fs::exists(muitos)) {
    for (const auto& f : fs::directory_iterator(muitos)) {
      if (f.path().filename().string().rfind("arquivo", 0) == 0) {
        EXPECT_EQ(fs::file_size(f.path()), 4096u) << f.path();
      }
    }
  }
  ExpectLivre();

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  ExpectAtualizado();
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "muitos" / "arquivo2999.asp"),
            std::string(4096, 'x'));
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_EQ(LeArquivo(Restaura("06122007")), bancoAntes);
}

// kill -9 in the middle of a long version script, run from the temporary
// folder: nothing of that version stays, it stays pending, the package
// keeps its files and the script, and the next run applies it whole and
// finishes.
TEST_F(FalhasDaAtualizacao, Kill9DuranteUmScriptLongoEDepoisUmaRodadaQueTermina) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] = ScriptLongo(4000) + kLoteDemorado + scripts["2005.3.txt"];
  const fs::path pacote = escola.MontaPacote("temp_atualiza_tavo", scripts, kControleDuasVersoes);

  auto programa = Inicia(pacote);
  // 2005.2 is committed once its script is removed; from then on the run
  // is inside 2005.3, whose rows stay in the engine's cache until its one
  // commit, seconds later, after the batch that computes. The kill lands
  // there; the database itself is not read meanwhile, which would only get
  // in the script's way.
  ASSERT_TRUE(programa->EsperaAte([&] { return !fs::exists(pacote / "2005.2.txt"); }))
      << programa->Erros();
  programa->MataSoOPrograma();
  EXPECT_EQ(programa->Espera(), -1);
  ExpectSemSenha(programa->Saida() + programa->Erros());
  EXPECT_EQ(Integridade(escola.banco()), "ok\n");
  EXPECT_EQ(Shell(escola.banco(), "SELECT count(*) FROM sqlite_master WHERE name = 'LONGA'"), "0\n")
      << "nothing of the version killed in the middle stays";
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
  EXPECT_FALSE(fs::exists(pacote / "2005.2.txt")) << "the script that ran is gone";
  EXPECT_TRUE(fs::exists(pacote / "2005.3.txt")) << "the one killed stays";
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados")) << "the package can run again";
  ExpectLivre();

  auto r = escola.Executa(pacote, "2007-12-07 10:00:00");
  EXPECT_EQ(r.status, 0) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  ExpectAtualizado();
  EXPECT_EQ(escola.Sql("select count(*) from LONGA"), std::vector<std::string>{"4000"});
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_FALSE(fs::exists(pacote / "2005.3.txt"));
  // The second run's archive holds what the first left.
  const fs::path restaurado = Restaura("07122007", "2005.2.x");
  EXPECT_EQ(Integridade(restaurado), "ok\n");
  EXPECT_EQ(Shell(restaurado, "SELECT count(*) FROM sqlite_master WHERE name = 'LONGA'"), "0\n");
}

// Two operators start the update on the same database: the second says
// so and ends with status 2 having touched nothing; the first finishes.
TEST_F(FalhasDaAtualizacao, DuasInstanciasAoMesmoTempoASegundaNaoTocaEmNada) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] = ScriptLongo(3000) + kLoteDemorado + scripts["2005.3.txt"];
  const fs::path pacote = escola.MontaPacote("pacote", scripts, kControleDuasVersoes);
  const fs::path segundo = escola.MontaPacote("outro", scripts, kControleDuasVersoes);

  auto primeiro = Inicia(pacote);
  ASSERT_TRUE(primeiro->EsperaAte([&] {
    return primeiro->Erros().find("Atualizando o banco") != std::string::npos;
  })) << primeiro->Erros();
  // The journal beside the archives takes both runs' lines, the running
  // one's mark of where it stands changes, and the first run writes the zip
  // of its kept web files meanwhile; the database's archives are what must
  // not change.
  const auto arquivosDeBackup = [&] {
    std::map<std::string, std::string> arquivos;
    for (const auto& e : fs::directory_iterator(escola.pastaBackup()))
      if (e.path().extension() == ".zip" &&
          e.path().filename().string().rfind("WEB_06122007", 0) != 0)
        arquivos[e.path().filename().string()] = LeArquivo(e.path());
    return arquivos;
  };
  const auto raizDurante = arquivosDeBackup();
  auto r = escola.Executa(segundo, "2007-12-08 10:00:00");
  EXPECT_EQ(r.status, 2) << r.erros;
  EXPECT_NE(r.erros.find("Outra atualização do TAVO está em andamento neste banco de dados"),
            std::string::npos)
      << r.erros;
  EXPECT_EQ(r.erros.find("Criando cópia"), std::string::npos) << "it began nothing";
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(arquivosDeBackup(), raizDurante) << "no archive of its own";
  EXPECT_FALSE(fs::exists(escola.pastaBackup() / "DADOS_2005.1.x_08122007.zip"));

  EXPECT_EQ(primeiro->Espera(), 0) << primeiro->Erros();
  ExpectSemSenha(primeiro->Saida() + primeiro->Erros());
  ExpectAtualizado();
  EXPECT_EQ(escola.Sql("select count(*) from LONGA"), std::vector<std::string>{"3000"});
  EXPECT_EQ(Integridade(Restaura("06122007")), "ok\n");
  ExpectLivre();

  // Both wrote to the journal at once; each line names its run, and each
  // run's lines are its own: the refused one's four, the other's whole
  // update from its start to its end.
  std::map<std::string, std::vector<std::string>> porExecucao;
  std::istringstream linhas(escola.Diario());
  for (std::string linha; std::getline(linhas, linha);) {
    const size_t abre = linha.find(" ["), fecha = linha.find("] ");
    ASSERT_TRUE(abre == 19 && fecha != std::string::npos) << linha;
    porExecucao[linha.substr(abre + 2, fecha - abre - 2)].push_back(linha.substr(fecha + 2));
  }
  ASSERT_EQ(porExecucao.size(), 2u) << escola.Diario();
  for (const auto& [execucao, eventos] : porExecucao) {
    SCOPED_TRACE(execucao);
    ASSERT_GE(eventos.size(), 3u);
    if (eventos.front().ends_with("C:\\outro")) {
      EXPECT_EQ(eventos.size(), 4u) << escola.Diario();
      EXPECT_EQ(eventos[1], "pacote: TAVO VERSÃO 2005.3");
      EXPECT_TRUE(eventos[2].starts_with("mensagem: AtualizaTavo: Outra atualização do TAVO"));
      EXPECT_EQ(eventos.back(), "fim: situação 2 (encerrado por uma mensagem de falha)");
    } else {
      EXPECT_TRUE(eventos.front().ends_with("C:\\pacote")) << eventos.front();
      EXPECT_EQ(eventos.back(), "fim: situação 0 (sucesso)");
      EXPECT_EQ(
          std::count_if(eventos.begin(), eventos.end(),
                        [](const std::string& e) { return e.starts_with("versão aplicada: "); }),
          2);
    }
  }
}

// A hard link named atualizacao.log to a file elsewhere (say, a settings
// file of the system): the journal is refused with a message, that file
// keeps its bytes, and the update itself goes on and finishes.
TEST_F(FalhasDaAtualizacao, DiarioQueEVinculoParaOutroArquivoERecusadoEAAtualizacaoSegue) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const fs::path alheio = escola.unidadeC() / "etc" / "alheio.conf";
  EscreveArquivo(alheio, "chave = valor\n");
  fs::create_directories(escola.pastaBackup());
  fs::create_hard_link(alheio, escola.pastaBackup() / "atualizacao.log");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_NE(r.erros.find("o diário " + (escola.pastaBackup() / "atualizacao.log").string() +
                         " não foi usado: é um vínculo (hard link) para um arquivo com outro "
                         "nome; a execução segue sem ele."),
            std::string::npos)
      << r.erros;
  EXPECT_EQ(LeArquivo(alheio), "chave = valor\n");
  EXPECT_EQ(fs::hard_link_count(alheio), 2u) << "the link itself is left as it was";
  ExpectAtualizado();
  ExpectSemSenha(r.saida + r.erros);
  ExpectLivre();
}

// A web file whose name is not UTF-8 (made on another system) and whose
// copy fails: the journal names it, its odd byte written as \xNN, and is
// valid UTF-8 from its first line to its last.
TEST_F(FalhasDaAtualizacao, NomeForaDoUtf8FicaEscapadoNoDiario) {
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  EscreveArquivo(pacote / "Arquivos_Atualizados" / "Tavo" / "caf\xE9.asp", "novo");
  // Where it would go, a folder with a file of the school's: the copy
  // cannot put a file there and stops.
  EscreveArquivo(escola.raizWeb() / "tavo" / "caf\xE9.asp" / "da-escola.txt", "da escola");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2) << r.erros;
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "caf\xE9.asp" / "da-escola.txt"), "da escola");
  const std::string diario = escola.Diario();
  EXPECT_TRUE(EhUtf8Valido(diario)) << diario;
  EXPECT_NE(diario.find("cópia: parou em \"Copiando o arquivo tavo\\caf\\xE9.asp...\""),
            std::string::npos)
      << diario;
  EXPECT_EQ(diario.find("Copiando o arquivo tavo\\index.asp"), std::string::npos)
      << "the files copied are counted, not listed";
  ExpectSemSenha(r.saida + r.erros + diario);
}

// A script that begins a transaction and never commits it: the version
// fails with its block, nothing of it stays, it is not recorded; the
// package keeps its files; once the script commits, the re-run finishes.
TEST_F(FalhasDaAtualizacao, ScriptSemCommitFalhaSuaVersaoEOPacoteRodaDeNovo) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] =
      "BEGIN\r\nGO\r\nINSERT INTO AVE_AVISO VALUES (1, 'Reuniao de pais')\r\nGO\r\n";
  const fs::path pacote = escola.MontaPacote("temp_atualiza_tavo", scripts, kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 1) << r.erros;
  const std::string descricao =
      "O script 2005.3.txt terminou com uma transação aberta (BEGIN sem COMMIT): ela foi "
      "desfeita e a versão não foi registrada.";
  EXPECT_NE(r.saida.find(">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.3\r\nDESCRIÇÃO: " +
                         descricao + "\r\n"),
            std::string::npos)
      << r.saida;
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(escola.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
  EXPECT_EQ(escola.Sql("select count(*) from AVE_AVISO"), std::vector<std::string>{"0"});
  EXPECT_EQ(Integridade(escola.banco()), "ok\n");
  EXPECT_TRUE(fs::exists(pacote / "2005.3.txt"));
  EXPECT_FALSE(fs::exists(pacote / "2005.2.txt"));
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
  ExpectLivre();

  EscreveArquivo(pacote / "2005.3.txt",
                 "BEGIN\r\nGO\r\nINSERT INTO AVE_AVISO VALUES (1, "
                 "'Reuniao de pais')\r\nGO\r\nCOMMIT\r\nGO\r\n");
  r = escola.Executa(pacote, "2007-12-07 10:00:00");
  EXPECT_EQ(r.status, 0) << r.saida << r.erros;
  ExpectAtualizado();
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_EQ(Integridade(Restaura("06122007")), "ok\n");
}

// The web root as the copy and its undoing can leave it: every entry, each
// file with its bytes, mode and time; a folder only by its mode (the
// entries made and removed inside it move its own time).
std::map<std::string, std::string> FotoDaRaizWeb(const fs::path& raiz) {
  auto foto = FotografiaDaArvore(raiz);
  for (auto& [nome, e] : foto)
    if (fs::is_directory(raiz.parent_path() / nome)) e = e.substr(0, e.find(' '));
  // The update lock's file stays from the first run on.
  foto.erase("wwwroot/tavo/bd/QUEL_DAT.mdb.lock");
  return foto;
}

// The entries where two pictures differ, one a line.
std::string Diferencas(const std::map<std::string, std::string>& antes,
                       const std::map<std::string, std::string>& depois) {
  std::string texto;
  for (const auto& [nome, e] : antes) {
    const auto d = depois.find(nome);
    if (d == depois.end())
      texto += "sumiu: " + nome + "\n";
    else if (d->second != e)
      texto += "mudou: " + nome + " (" + e + " -> " + d->second + ")\n";
  }
  for (const auto& [nome, e] : depois)
    if (!antes.count(nome)) texto += "surgiu: " + nome + "\n";
  return texto;
}

// Pages the update never reads are damaged. The check runs while the web
// files are copied, and its verdict stops the run before the database
// half: the copy is undone (the replaced files back with their bytes, mode
// and time, the created files and folders gone), the message names the
// file and the backup kept, and nothing else changed, whether the copy
// went through or failed on the way.
TEST_F(FalhasDaAtualizacao, BancoDanificadoNaoEAtualizado) {
  struct Caso {
    const char* nome;
    bool muitosArquivos;  // folders and files created deep, and many
    bool somenteLeitura;  // a target the copy cannot replace (70)
  };
  const Caso casos[] = {
      {"o pacote de sempre", false, false},
      {"pastas novas e muitos arquivos", true, false},
      {"a cópia falha no caminho", true, true},
  };
  RefazBanco(30);
  {
    // The middle of the file is deep inside the largest table and index.
    std::fstream f(escola.banco(), std::ios::in | std::ios::out | std::ios::binary);
    const auto tamanho = fs::file_size(escola.banco());
    f.seekp(static_cast<std::streamoff>(tamanho / 2 / 1024 * 1024 + 100));
    const std::string lixo(600, '\x5A');
    f.write(lixo.data(), static_cast<std::streamsize>(lixo.size()));
  }
  ASSERT_NE(Integridade(escola.banco()), "ok\n");
  const std::string bancoAntes = LeArquivo(escola.banco());
  const fs::path tavo = escola.raizWeb() / "tavo";
  for (int i = 0; i < 200; ++i)
    EscreveArquivo(tavo / "paginas" / ("p" + std::to_string(i) + ".asp"), "página antiga\r\n");
  EscreveArquivo(tavo / "protegida.asp", "não pode ser trocada\r\n");
  fs::permissions(tavo / "protegida.asp", fs::perms::owner_read | fs::perms::group_read);

  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(escola.pastaBackup());
    fs::remove_all(escola.unidadeC() / "temp_atualiza_tavo");
    const fs::path pacote =
        escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
    const fs::path novos = pacote / "Arquivos_Atualizados" / "Tavo";
    if (caso.muitosArquivos) {
      for (int i = 0; i < 200; ++i) {
        EscreveArquivo(novos / "Paginas" / ("p" + std::to_string(i) + ".asp"), "página nova\r\n");
        EscreveArquivo(novos / "Relatorios" / "Anual" / ("r" + std::to_string(i) + ".asp"), "r");
      }
    }
    if (caso.somenteLeitura) EscreveArquivo(novos / "protegida.asp", "nova\r\n");
    const auto raizAntes = FotoDaRaizWeb(escola.raizWeb());

    auto r = escola.Executa(pacote);
    EXPECT_EQ(r.status, 2) << r.erros;
    EXPECT_NE(r.erros.find("O banco de dados 'c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb' "
                           "está danificado"),
              std::string::npos)
        << r.erros;
    EXPECT_NE(r.erros.find("A cópia de segurança "
                           "'c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.1.x_"
                           "06122007.zip' foi mantida e nada mais foi alterado: nenhum arquivo "
                           "foi copiado e o banco não foi atualizado."),
              std::string::npos)
        << r.erros;
    EXPECT_EQ(r.erros.find("Finalizada"), std::string::npos);
    EXPECT_EQ(r.erros.find("aviso"), std::string::npos) << r.erros;
    ExpectSemSenha(r.saida + r.erros);
    EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes) << "the database as it was";
    EXPECT_EQ(LeArquivo(Restaura("06122007")), bancoAntes) << "the backup holds it";
    auto raizDepois = FotoDaRaizWeb(escola.raizWeb());
    // Only the archive stays in the backup folder, as when no web file was
    // ever copied: no line, list or kept files of a run that is undone.
    raizDepois.erase("wwwroot/tavo/bkp_atualizacao");
    raizDepois.erase("wwwroot/tavo/bkp_atualizacao/DADOS_2005.1.x_06122007.zip");
    raizDepois.erase("wwwroot/tavo/bkp_atualizacao/atualizacao.log");
    raizDepois["wwwroot/tavo/bd/QUEL_DAT.mdb"] = raizAntes.at("wwwroot/tavo/bd/QUEL_DAT.mdb");
    EXPECT_EQ(Diferencas(raizAntes, raizDepois), "") << "the web root as it was";
    EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados"));
    EXPECT_TRUE(fs::exists(pacote / "2005.2.txt"));
    ExpectLivre();
  }
}

// kill -9 of the program while it copies the web files of a damaged
// database, its check perhaps still running: the holder goes with it, and
// the mark says the database was untouched. The next run checks again
// before the database half, finds the damage, and puts back its own copy
// and the killed one's: the web root is as before the first run, the
// database as it was, and the killed run's record says it was undone.
TEST_F(FalhasDaAtualizacao, Kill9NaCopiaDeUmBancoDanificadoARodadaSeguinteDesfazTudo) {
  RefazBanco(60);
  {
    std::fstream f(escola.banco(), std::ios::in | std::ios::out | std::ios::binary);
    const auto tamanho = fs::file_size(escola.banco());
    f.seekp(static_cast<std::streamoff>(tamanho / 2 / 1024 * 1024 + 100));
    const std::string lixo(600, '\x5A');
    f.write(lixo.data(), static_cast<std::streamsize>(lixo.size()));
  }
  ASSERT_NE(Integridade(escola.banco()), "ok\n");
  const std::string bancoAntes = LeArquivo(escola.banco());
  const fs::path tavo = escola.raizWeb() / "tavo";
  for (int i = 0; i < 500; ++i)
    EscreveArquivo(tavo / "paginas" / ("p" + std::to_string(i) + ".asp"), "página antiga\r\n");
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  // Enough files that the copy lasts a while: half replace pages, half
  // go into folders the copy makes.
  for (int i = 0; i < 3000; ++i)
    EscreveArquivo(pacote / "Arquivos_Atualizados" / "Tavo" / (i % 2 ? "Paginas" : "Novas/Dentro") /
                       ("p" + std::to_string(i) + ".asp"),
                   std::string(2048, static_cast<char>('a' + i % 26)));
  const auto raizAntes = FotoDaRaizWeb(escola.raizWeb());
  const fs::path marca = escola.pastaBackup() / "atualizacao_em_curso.txt";

  auto programa = Inicia(pacote);
  pid_t retentor = -1;
  ASSERT_TRUE(programa->EsperaAte([&] {
    if (retentor <= 0) retentor = RetentorDe(programa->pid());
    // Killed once the copy has put files in place (not only written them
    // under temporary names).
    std::error_code ec;
    for (fs::directory_iterator e(tavo / "novas" / "dentro", ec), fim; !ec && e != fim;
         e.increment(ec))
      if (e->path().extension() == ".asp") return true;
    return false;
  })) << programa->Erros();
  ASSERT_NE(LeArquivo(marca).find("fase=copia"), std::string::npos);
  programa->MataSoOPrograma();
  ASSERT_EQ(programa->Espera(), -1) << "killed before the copy ended";
  if (retentor > 0) {
    EXPECT_TRUE(Aguarda([&] { return !Vivo(retentor); }, std::chrono::seconds(5)))
        << "the holder dies with the program";
  }
  ExpectLivre();
  EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes);
  ASSERT_TRUE(fs::exists(marca));

  auto r = escola.Executa(pacote, "2007-12-06 11:00:00");
  EXPECT_EQ(r.status, 2) << r.erros;
  EXPECT_NE(r.erros.find("foi interrompida durante a cópia dos arquivos."), std::string::npos)
      << r.erros;
  EXPECT_NE(r.erros.find("está danificado"), std::string::npos) << r.erros;
  EXPECT_NE(r.erros.find("foi mantida e nada mais foi alterado: nenhum arquivo foi copiado e o "
                         "banco não foi atualizado."),
            std::string::npos)
      << r.erros;
  EXPECT_EQ(r.erros.find("aviso"), std::string::npos) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes) << "the database as it was";
  auto raizDepois = FotoDaRaizWeb(escola.raizWeb());
  for (auto e = raizDepois.begin(); e != raizDepois.end();)
    e = e->first.rfind("wwwroot/tavo/bkp_atualizacao", 0) == 0 ? raizDepois.erase(e) : std::next(e);
  raizDepois["wwwroot/tavo/bd/QUEL_DAT.mdb"] = raizAntes.at("wwwroot/tavo/bd/QUEL_DAT.mdb");
  EXPECT_EQ(Diferencas(raizAntes, raizDepois), "") << "the web root as before the first run";
  const std::string indice = LeArquivo(escola.pastaBackup() / "copias.txt");
  EXPECT_NE(indice.find("desfeita=06/12/2007 11:00:"), std::string::npos) << indice;
  EXPECT_EQ(std::count(indice.begin(), indice.end(), '\n'), 1) << "the second run forgotten";
  EXPECT_FALSE(fs::exists(marca));
  EXPECT_TRUE(fs::exists(pacote / "2005.2.txt"));
  ExpectLivre();
}

// An installed label that would take the archive out of its folder: the
// backup fails with -333 naming the label before anything is written.
TEST_F(FalhasDaAtualizacao, RotuloComPontosEBarrasNaoNomeiaOArquivo) {
  for (const std::string rotulo : {"..\\..\\x", "2005/3", "c:2005", "2005.3\x01"}) {
    SCOPED_TRACE(rotulo);
    escola.Sql("update versao_tavo set versao = '" + rotulo + "'");
    const std::string bancoAntes = LeArquivo(escola.banco());
    fs::remove_all(escola.pastaBackup());
    const fs::path pacote = escola.unidadeC() / "pacote";
    if (!fs::exists(pacote)) escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
    auto unidadeComPacote = ConteudoDaArvore(escola.unidadeC());
    unidadeComPacote.erase("inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb.lock");

    auto r = escola.Executa(pacote);
    EXPECT_EQ(r.status, 2) << r.erros;
    EXPECT_NE(r.erros.find("Erro de execução '-333'"), std::string::npos) << r.erros;
    std::string legivel = rotulo;
    for (char& c : legivel)
      if (static_cast<unsigned char>(c) < 0x20) {
        c = '?';
      }
    EXPECT_NE(r.erros.find("A versão instalada '" + legivel +
                           "' não pode fazer parte do nome da cópia de segurança"),
              std::string::npos)
        << r.erros;
    ExpectSemSenha(r.saida + r.erros);
    EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes);
    auto unidadeDepois = ConteudoDaArvore(escola.unidadeC());
    unidadeDepois.erase("inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb.lock");
    EXPECT_EQ(unidadeDepois == unidadeComPacote, true) << "nothing written anywhere";
    EXPECT_FALSE(fs::exists(escola.pastaBackup()));
    ExpectLivre();
  }
}

// Dots inside an installed label cannot take the archive anywhere: the
// backup is made under that name and the update goes through.
TEST_F(FalhasDaAtualizacao, RotuloComPontosNoMeioNomeiaOArquivo) {
  escola.Sql("update versao_tavo set versao = '2005.0..x'");
  const std::string bancoAntes = LeArquivo(escola.banco());
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_EQ(LeArquivo(Restaura("06122007", "2005.0..x")), bancoAntes);
  EXPECT_EQ(escola.Sql("select titulo from AVE_AVISO"),
            std::vector<std::string>{"Reuniao de pais"});
  ExpectLivre();
}

// A database that is not there: the run says so and ends, and leaves
// nothing beside the missing file, no lock file either.
TEST_F(FalhasDaAtualizacao, BancoQueNaoExisteNaoGanhaArquivoDeTrava) {
  fs::remove(escola.banco());
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const auto antes = ConteudoDaArvore(escola.unidadeC());

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2) << r.erros;
  EXPECT_NE(r.erros.find("Não foi possivel abrir uma conexão com o 'c:\\inetpub\\wwwroot\\tavo\\bd"
                         "\\QUEL_DAT.mdb'."),
            std::string::npos)
      << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_FALSE(fs::exists(escola.banco().string() + ".lock"));
  EXPECT_EQ(ConteudoDaArvore(escola.unidadeC()) == antes, true) << "nothing made anywhere";
}

// From the temporary folder, a finished update whose package folder cannot
// be removed (a file in it made immutable): every version is applied, so
// the run says so and succeeds, warning of what stayed; run again, it
// finishes the removal once the file can go.
TEST_F(FalhasDaAtualizacao, PastaDoPacoteQueNaoSaiNaoDesfazOSucesso) {
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  const fs::path preso = pacote / "Arquivos_Atualizados" / "Tavo" / "index.asp";
  if (ExecutaProcesso({"chattr", "+i", preso.string()}).status != 0)
    GTEST_SKIP() << "chattr +i is not available here (needs root and a file system that has it)";
  struct Solta {
    fs::path arquivo;
    ~Solta() { ExecutaProcesso({"chattr", "-i", arquivo.string()}); }
  } solta{preso};

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_NE(r.erros.find("Aviso: a atualização terminou e todas as versões foram aplicadas, mas "
                         "a pasta 'C:\\temp_atualiza_tavo\\Arquivos_Atualizados' não pôde ser "
                         "removida por completo"),
            std::string::npos)
      << r.erros;
  EXPECT_NE(r.erros.find("Atualização Finalizada com sucesso!"), std::string::npos) << r.erros;
  EXPECT_EQ(r.erros.find("Erro de execução"), std::string::npos) << r.erros;
  ExpectSemSenha(r.saida + r.erros);
  ExpectAtualizado();
  EXPECT_TRUE(fs::exists(preso));
  EXPECT_FALSE(fs::exists(pacote / "2005.2.txt"));
  EXPECT_FALSE(fs::exists(pacote / "2005.3.txt"));
  EXPECT_FALSE(fs::exists(escola.pastaBackup() / "atualizacao_em_curso.txt"));
  ExpectLivre();

  ExecutaProcesso({"chattr", "-i", preso.string()});
  r = escola.Executa(pacote, "2007-12-07 10:00:00");
  EXPECT_EQ(r.status, 0) << r.erros;
  ExpectAtualizado();
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
}

// The mark a power cut left in the middle of a version (written here as
// the run writes it): the next run names that run, its phase and what it
// does now, finishes the update and leaves no mark.
TEST_F(FalhasDaAtualizacao, MarcaDeixadaPorUmCorteEDitaEAAtualizacaoTermina) {
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  fs::create_directories(escola.pastaBackup());
  const fs::path marca = escola.pastaBackup() / "atualizacao_em_curso.txt";
  EscreveArquivo(marca,
                 "inicio=05/12/2007 23:59:58\npacote=C:\\temp_atualiza_tavo\nfase=versao\n"
                 "versao=2005.2\n");

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_NE(r.erros.find("AtualizaTavo: A atualização iniciada em 05/12/2007 23:59:58 a partir "
                         "de C:\\temp_atualiza_tavo foi interrompida durante a versão 2005.2.\r\n"
                         "Nada da versão 2005.2 ficou no banco de dados: esta execução faz uma "
                         "nova cópia de segurança, copia de novo os arquivos e aplica a versão "
                         "2005.2 inteira e as seguintes."),
            std::string::npos)
      << r.erros;
  // Said before anything else is done.
  EXPECT_LT(r.erros.find("foi interrompida"), r.erros.find("Criando cópia"));
  ExpectSemSenha(r.saida + r.erros);
  ExpectAtualizado();
  EXPECT_FALSE(fs::exists(marca));
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  ExpectLivre();
}

// Killed between a version's commit and its script's removal: the version
// is on record, its script still in the package. The next run applies only
// what follows and takes that script away too, as the killed run would have.
TEST_F(FalhasDaAtualizacao, VersaoJaGravadaPorUmaRodadaMortaPerdeOScriptNaRodadaSeguinte) {
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);
  // What the killed run left in the database: 2005.2 whole and on record.
  escola.Sql(ScriptsBons().at("2005.2.txt").substr(0, ScriptsBons().at("2005.2.txt").find("\r")) +
             ";\nUPDATE versao_tavo SET versao = '2005.2.x'");
  fs::create_directories(escola.pastaBackup());
  const fs::path marca = escola.pastaBackup() / "atualizacao_em_curso.txt";
  EscreveArquivo(marca,
                 "inicio=05/12/2007 23:59:58\npacote=C:\\temp_atualiza_tavo\nfase=versao\n"
                 "versao=2005.2\n");
  ASSERT_TRUE(fs::exists(pacote / "2005.2.txt"));

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_NE(r.erros.find("A versão 2005.2 foi aplicada por inteiro antes da interrupção"),
            std::string::npos)
      << r.erros;
  ExpectAtualizado();
  EXPECT_FALSE(fs::exists(pacote / "2005.2.txt")) << "the applied version's script is left over";
  EXPECT_FALSE(fs::exists(pacote / "2005.3.txt"));
  EXPECT_TRUE(fs::exists(pacote / "controle_versao.txt"));
  EXPECT_FALSE(fs::exists(marca));
  ExpectLivre();
}

}  // namespace
}  // namespace tavo::teste
