// The installed program on a real drive, database and package, with the
// faults a school server meets: another program writing meanwhile, kill -9
// at each stage, two operators at once, bad scripts, a damaged database,
// a hostile version label. Each case checks the database, the archive, the
// web root, and that no output holds the password.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/relogio.h"
#include "platform/trava_atualizacao.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/escritor.h"
#include "tests/falhas/processo_em_curso.h"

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
// folder: the version stays pending, the package keeps its files and the
// script, and the next run applies it and finishes.
TEST_F(FalhasDaAtualizacao, Kill9DuranteUmScriptLongoEDepoisUmaRodadaQueTermina) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] = ScriptLongo(4000) + scripts["2005.3.txt"];
  const fs::path pacote = escola.MontaPacote("temp_atualiza_tavo", scripts, kControleDuasVersoes);

  auto programa = Inicia(pacote);
  // 2005.2 ran (its script is removed), then the long one writes its rows
  // and the file grows: the kill lands inside it. The database itself is
  // not read meanwhile, which would only get in the script's way.
  ASSERT_TRUE(programa->EsperaAte([&] { return !fs::exists(pacote / "2005.2.txt"); }))
      << programa->Erros();
  const auto tamanho = fs::file_size(escola.banco());
  ASSERT_TRUE(programa->EsperaAte([&] {
    return fs::file_size(escola.banco()) >= tamanho + 16 * 1024;
  })) << programa->Erros();
  programa->MataSoOPrograma();
  EXPECT_EQ(programa->Espera(), -1);
  ExpectSemSenha(programa->Saida() + programa->Erros());
  EXPECT_EQ(Integridade(escola.banco()), "ok\n");
  const std::string feitas = Shell(escola.banco(), "SELECT count(*) BETWEEN 1 AND 3999 FROM LONGA");
  EXPECT_EQ(feitas, "1\n") << "killed in the middle of the script";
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
  EXPECT_EQ(Shell(restaurado, "SELECT count(*) BETWEEN 1 AND 3999 FROM LONGA"), "1\n");
}

// Two operators start the update on the same database: the second says
// so and ends with status 2 having touched nothing; the first finishes.
TEST_F(FalhasDaAtualizacao, DuasInstanciasAoMesmoTempoASegundaNaoTocaEmNada) {
  auto scripts = ScriptsBons();
  scripts["2005.3.txt"] = ScriptLongo(3000) + scripts["2005.3.txt"];
  const fs::path pacote = escola.MontaPacote("pacote", scripts, kControleDuasVersoes);
  const fs::path segundo = escola.MontaPacote("outro", scripts, kControleDuasVersoes);

  auto primeiro = Inicia(pacote);
  ASSERT_TRUE(primeiro->EsperaAte([&] {
    return primeiro->Erros().find("Atualizando o banco") != std::string::npos;
  })) << primeiro->Erros();
  // The journal beside the archives takes both runs' lines, and the first
  // run writes the zip of its kept web files meanwhile; the rest is what
  // must not change.
  const auto arquivosDeBackup = [&] {
    auto arquivos = ConteudoDaArvore(escola.pastaBackup());
    arquivos.erase("atualizacao.log");
    std::erase_if(arquivos,
                  [](const auto& par) { return par.first.rfind("WEB_06122007", 0) == 0; });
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

// Pages the update never reads are damaged: the check after the backup
// stops the run; the message names the file and the backup kept; nothing
// else changed.
TEST_F(FalhasDaAtualizacao, BancoDanificadoNaoEAtualizado) {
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
  const auto raizAntes = ConteudoDaArvore(escola.raizWeb());
  const fs::path pacote =
      escola.MontaPacote("temp_atualiza_tavo", ScriptsBons(), kControleDuasVersoes);

  auto r = escola.Executa(pacote);
  EXPECT_EQ(r.status, 2) << r.erros;
  EXPECT_NE(r.erros.find("O banco de dados 'c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb' está "
                         "danificado"),
            std::string::npos)
      << r.erros;
  EXPECT_NE(r.erros.find("A cópia de segurança "
                         "'c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.1.x_06122007."
                         "zip' foi mantida e nada mais foi alterado"),
            std::string::npos)
      << r.erros;
  EXPECT_EQ(r.erros.find("Finalizada"), std::string::npos);
  ExpectSemSenha(r.saida + r.erros);
  EXPECT_EQ(LeArquivo(escola.banco()), bancoAntes) << "the database as it was";
  EXPECT_EQ(LeArquivo(Restaura("06122007")), bancoAntes) << "the backup holds it";
  auto raizDepois = ConteudoDaArvore(escola.raizWeb());
  raizDepois.erase("tavo/bkp_atualizacao");
  raizDepois.erase("tavo/bkp_atualizacao/DADOS_2005.1.x_06122007.zip");
  raizDepois.erase("tavo/bkp_atualizacao/atualizacao.log");
  raizDepois.erase("tavo/bd/QUEL_DAT.mdb.lock");
  raizDepois["tavo/bd/QUEL_DAT.mdb"] = raizAntes.at("tavo/bd/QUEL_DAT.mdb");
  EXPECT_EQ(raizDepois == raizAntes, true) << "no web file copied";
  EXPECT_TRUE(fs::exists(pacote / "Arquivos_Atualizados"));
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

}  // namespace
}  // namespace tavo::teste
