#include "app/execucao_atualizacao.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <utility>

#include "backup/banco_retido.h"
#include "backup/mod_add_zip.h"
#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo {
namespace {

using teste::EscreveArquivo;
using teste::LeArquivo;

// Day and month take two digits and the year four, so 1, 2 and 999 give 01020999. An empty version
// is accepted and simply leaves the two underscores side by side.
TEST(NomeArquivoBackup, DataEmDiaMesAnoComZerosAEsquerda) {
  struct Caso {
    const char* versao;
    int dia, mes, ano;
    const char* esperado;
  } casos[] = {
      {"2005.0.0", 6, 12, 2007,
       "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.0.0_06122007.zip"},
      {"2005.0.0", 25, 11, 2007,
       "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.0.0_25112007.zip"},
      {"", 1, 2, 999, "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS__01020999.zip"},
  };
  for (const auto& c : casos) {
    DataHora d;
    d.dia = c.dia;
    d.mes = c.mes;
    d.ano = c.ano;
    EXPECT_EQ(NomeArquivoBackup(c.versao, d), c.esperado);
  }
}

// A label that would step out of the backup folder, name a drive or hide a
// control character in the name cannot name an archive.
TEST(NomeArquivoBackup, RotuloQueSairiaDaPastaFalhaCom333) {
  DataHora d;
  d.dia = 6;
  d.mes = 12;
  d.ano = 2007;
  // The string with the NUL is given its length, 6, or it would end at "2005" and be a valid
  // label. The last label ends in DEL, a control character above the printable range.
  for (const std::string& rotulo :
       std::vector<std::string>{"..\\..\\x", "..", "2005/3", "2005\\3", "c:2005",
                                std::string("2005\0x", 6), "a\nb", "a\x7f"}) {
    try {
      NomeArquivoBackup(rotulo, d);
      // Reached only when no exception came; without it a label that was wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << rotulo;
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), -333);
      EXPECT_NE(f.descricao().find("A versão instalada '"), std::string::npos);
      EXPECT_NE(f.descricao().find("cópia de segurança"), std::string::npos);
    }
  }
  // The counterpart of the refused labels: single dots, as in real version names, are fine, and
  // only ".." is refused.
  EXPECT_EQ(NomeArquivoBackup("2005.3.x", d),
            "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.3.x_06122007.zip");
}

// The window as a recording of what the run did to it.
class TelaDeTeste : public TelaAtualizacao {
 public:
  // Position, size and visibility go into one list, so a test can check their order as well as
  // their values. The text is kept apart, and only the last one set remains.
  struct Mensagem : CaixaTextoMovel {
    void DefineTexto(const std::string& t) override { texto = t; }
    std::string Texto() const override { return texto; }
    void DefineTop(int v) override { chamadas.push_back("top " + std::to_string(v)); }
    void DefineLeft(int v) override { chamadas.push_back("left " + std::to_string(v)); }
    void DefineWidth(int v) override { chamadas.push_back("width " + std::to_string(v)); }
    void DefineHeight(int v) override { chamadas.push_back("height " + std::to_string(v)); }
    void DefineVisible(bool v) override { chamadas.push_back(v ? "visible" : "hidden"); }
    std::string texto;
    std::vector<std::string> chamadas;
  };
  struct Objeto : ObjetoGenerico {
    // Answers the same number whatever property is asked for, and the form and the zip field share
    // this one object, so no test here can tell the two apart.
    Valor Propriedade(const std::string&) const override { return Valor{int64_t{4242}}; }
  };

  CaixaTexto& txtAndamento() override { return andamento; }
  CaixaTextoMovel& txtMensagem() override { return mensagem; }
  // Notes whether the progress field was still untouched when the button was disabled. The flag
  // starts as false, so a run that never disables the button fails the check too.
  void DesabilitaIniciar() override {
    iniciarDesabilitadoAntesDeTudo = andamento.historico.empty();
  }
  ObjetoGenerico& frmAtualizaTavo() override { return objeto; }
  ObjetoGenerico& txtZip() override { return objeto; }

  teste::CaixaDeTeste andamento;
  Mensagem mensagem;
  Objeto objeto;
  bool iniciarDesabilitadoAntesDeTudo = false;
};

// A drive C: in a temporary folder with a web root and a small database,
// and a package folder holding the kit.
class ExecucaoAtualizacao : public ::testing::Test {
 protected:
  // The order matters: the drive must be defined before the file system is built on the map, the
  // provider takes the file system, and the program takes both.
  void SetUp() override {
    unidades.Define('C', raiz.caminho());
    fso = std::make_unique<SistemaArquivosDisco>(unidades);
    provedor = std::make_unique<ProvedorSqlcipher>(*fso);
    p = std::make_unique<Programa>(*fso, *provedor, relogio, janela);
    p->banco.senha = "senha-do-teste";
    p->CaminhoBanco = "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb";
    fs::create_directories(raiz / "inetpub/wwwroot/tavo/bd");
    // Same file as CaminhoBanco, here by its real path, and the same password, or the run could
    // not open it. The installed version is 2005.1.x, which leaves 2005.2 pending.
    teste::CriaBanco(raiz / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb", p->banco.senha,
                     "create table versao_tavo (versao varchar(20), usuario_altr varchar(20),"
                     " data_hora_altr varchar(30));"
                     "insert into versao_tavo values ('2005.1.x', null, null);");
  }

  // Builds a package with the single version 2005.2, script2 as its script and one web file. It
  // also sets Versoes, so a test that wants another list must change it after this call. The
  // folder must not hold the libraries yet, because copy_file fails when the target exists.
  fs::path MontaPacote(const std::string& nome, const std::string& script2) {
    const fs::path pacote = raiz / nome;
    fs::create_directories(pacote);
    fs::copy_file(TAVO_LIB_AZIP, pacote / "libazip32.so");
    fs::copy_file(TAVO_LIB_AUNZIP, pacote / "libaunzip32.so");
    EscreveArquivo(pacote / "controle_versao.txt", "2005.2\r\n");
    EscreveArquivo(pacote / "2005.2.txt", script2);
    EscreveArquivo(pacote / "Arquivos_Atualizados/Tavo/index.asp", "novo");
    p->Versoes = {"2005.2", ""};
    return pacote;
  }

  // Declared first and so destroyed last: the program, the provider and the file system are gone
  // before the folder they work in is removed.
  teste::PastaTemporaria raiz;
  MapaUnidades unidades;
  std::unique_ptr<SistemaArquivosDisco> fso;
  std::unique_ptr<ProvedorSqlcipher> provedor;
  teste::RelogioFixo relogio{teste::InstanteLocal(2007, 12, 6, 10, 0, 0)};
  teste::JanelaDeTeste janela;
  std::unique_ptr<Programa> p;
  TelaDeTeste tela;
};

TEST_F(ExecucaoAtualizacao, SucessoNaPastaTemporariaComBarraFinal) {
  const fs::path pacote = MontaPacote("Temp_Atualiza_Tavo",
                                      "update versao_tavo set"
                                      " usuario_altr='x'\r\nGO\r\n");
  // From this folder a successful run deletes the scripts and Arquivos_Atualizados at the end. The
  // final backslash must not keep it from being recognised.
  p->pastaPrograma = "C:\\Temp_Atualiza_Tavo\\";

  try {
    cmdIniciar_Click(*p, tela);
    FAIL() << "a successful run ends the program";
  } catch (const ProgramaEncerrado& fim) {
    EXPECT_EQ(fim.status, 0);
  }
  EXPECT_TRUE(tela.iniciarDesabilitadoAntesDeTudo);
  ASSERT_FALSE(janela.mensagens.empty());
  EXPECT_EQ(janela.mensagens.back().texto, "Atualização Finalizada com sucesso!");
  EXPECT_EQ(janela.mensagens.back().estilo, EstiloCaixa::Informacao);
  EXPECT_EQ(tela.andamento.historico.front(), "Aguarde! Criando cópia de segurança...");
  EXPECT_EQ(tela.andamento.historico.back(), "");
  // The last entry only clears the field, so the one before it is the last text the operator saw.
  EXPECT_EQ(tela.andamento.historico[tela.andamento.historico.size() - 2],
            "Aguarde! Atualizando o banco de dados...");
  EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
  EXPECT_FALSE(fs::exists(pacote / "2005.2.txt"));
  EXPECT_EQ(LeArquivo(raiz / "inetpub/wwwroot/tavo/index.asp"), "novo");
  EXPECT_TRUE(
      fs::exists(raiz / "inetpub/wwwroot/tavo/bkp_atualizacao/DADOS_2005.1.x_06122007.zip"));
  // No call on the message field at all: a successful run has no report, and the field is neither
  // moved nor shown.
  EXPECT_TRUE(tela.mensagem.chamadas.empty());
}

TEST_F(ExecucaoAtualizacao, RelatorioVaiParaOCantoComCabecalho) {
  // The script fails in the database, on a table that does not exist. That is written to the
  // report and is not thrown, so the click returns normally.
  MontaPacote("pacote", "insert into nao_existe values (1)\r\nGO\r\n");
  p->pastaPrograma = "C:\\pacote";

  cmdIniciar_Click(*p, tela);  // returns: the window stays with the report

  // rfind with position 0 looks at the start of the text only, which makes this a test of the
  // prefix.
  EXPECT_EQ(tela.mensagem.texto.rfind(kCabecalhoRelatorio, 0), 0u);
  EXPECT_NE(tela.mensagem.texto.find(">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.2\r\n"),
            std::string::npos);
  // visible comes last, so the field is already in its corner and at its size when it appears.
  EXPECT_EQ(tela.mensagem.chamadas,
            (std::vector<std::string>{"top 0", "left 0", "width 6045", "height 2535", "visible"}));
  // Still the value from before the run: nothing asked for the program to end.
  EXPECT_EQ(janela.statusFinal, -1);
  EXPECT_TRUE(fs::exists(raiz / "pacote/Arquivos_Atualizados")) << "not the temporary folder";
}

TEST_F(ExecucaoAtualizacao, FalhaNaoTratadaVaiParaUmaCaixaEEncerraCom2) {
  const fs::path pacote = MontaPacote("pacote", "");
  // Without the folder of updated files the run raises a failure that the click does not handle.
  // ExecutaCliqueIniciar turns it into a critical box that begins with the number, here 76, and
  // ends the program with status 2.
  fs::remove_all(pacote / "Arquivos_Atualizados");
  p->pastaPrograma = "C:\\pacote";

  EXPECT_THROW(ExecutaCliqueIniciar(*p, tela), ProgramaEncerrado);
  EXPECT_EQ(janela.statusFinal, 2);
  ASSERT_FALSE(janela.mensagens.empty());
  EXPECT_EQ(janela.mensagens.back().estilo, EstiloCaixa::Critico);
  EXPECT_EQ(janela.mensagens.back().texto.rfind("Erro de execução '76':", 0), 0u)
      << janela.mensagens.back().texto;
  EXPECT_EQ(LeArquivo(raiz / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb").empty(), false);
}

// A damaged database found by the check that went on during the copy: the
// copy is put back (the replaced file with its bytes and time, the created
// one and its folder removed) before the failure ends the run, and only
// the archive stays in the backup folder.
TEST_F(ExecucaoAtualizacao, BancoDanificadoTemACopiaDesfeitaAntesDaFalha) {
  const fs::path bancoHost = raiz / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb";
  fs::remove(bancoHost);
  teste::CriaBanco(bancoHost, p->banco.senha,
                   "create table versao_tavo (versao varchar(20), usuario_altr varchar(20),"
                   " data_hora_altr varchar(30));"
                   "insert into versao_tavo values ('2005.1.x', null, null);"
                   "create table alunos (n integer primary key, foto blob);"
                   "with recursive c(n) as (select 1 union all select n + 1 from c where n < 400)"
                   " insert into alunos select n, randomblob(900) from c;");
  {
    std::fstream f(bancoHost, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(bancoHost) / 2 / 1024 * 1024 + 100));
    f.write(std::string(300, '\x5A').data(), 300);
  }
  const std::string bancoAntes = LeArquivo(bancoHost);
  const fs::path web = raiz / "inetpub/wwwroot/tavo";
  EscreveArquivo(web / "a.asp", "velho");
  const auto mtimeAntes = fs::last_write_time(web / "a.asp");
  const fs::path pacote =
      MontaPacote("pacote", "update versao_tavo set usuario_altr='x'\r\nGO\r\n");
  EscreveArquivo(pacote / "Arquivos_Atualizados/Tavo/a.asp", "novo");
  EscreveArquivo(pacote / "Arquivos_Atualizados/Tavo/Nova/b.asp", "b");
  p->pastaPrograma = "C:\\pacote";

  EXPECT_THROW(ExecutaCliqueIniciar(*p, tela), ProgramaEncerrado);
  EXPECT_EQ(janela.statusFinal, 2);
  ASSERT_FALSE(janela.mensagens.empty());
  const std::string& texto = janela.mensagens.back().texto;
  EXPECT_NE(texto.find("' está danificado ("), std::string::npos) << texto;
  EXPECT_NE(texto.find("foi mantida e nada mais foi alterado: nenhum arquivo foi copiado"),
            std::string::npos)
      << texto;
  EXPECT_EQ(LeArquivo(bancoHost), bancoAntes);
  EXPECT_EQ(LeArquivo(web / "a.asp"), "velho");
  EXPECT_EQ(fs::last_write_time(web / "a.asp"), mtimeAntes);
  EXPECT_FALSE(fs::exists(web / "index.asp"));
  EXPECT_FALSE(fs::exists(web / "nova"));
  std::vector<std::string> naPastaDeBackup;
  for (const auto& e : fs::directory_iterator(web / "bkp_atualizacao"))
    naPastaDeBackup.push_back(e.path().filename().string());
  EXPECT_EQ(naPastaDeBackup, std::vector<std::string>{"DADOS_2005.1.x_06122007.zip"});
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Every amount told, in order, and each end of a work as "fim".
class AndamentoGravado final : public Andamento {
 public:
  // Samples in a row of the same measure form one phase. Told 1 of 2 and 2 of 2 versions and then
  // the end, the recorder holds "versao" with two samples, followed by "fim". The same measure
  // told again after a "fim" opens a new phase.
  void Informa(MedidaAndamento medida, uint64_t feitos, uint64_t total) override {
    // The kit's call runs on a thread of its own, so amounts may arrive from there while the run
    // is on another thread.
    std::lock_guard<std::mutex> trava(mutex);
    const char* nome = medida == MedidaAndamento::Bytes      ? "bytes"
                       : medida == MedidaAndamento::Arquivos ? "arquivos"
                                                             : "versao";
    if (!fases.empty() && fases.back().nome == nome) {
      fases.back().amostras.push_back({feitos, total});
      return;
    }
    fases.push_back({nome, {{feitos, total}}});
  }
  void Termina() override {
    std::lock_guard<std::mutex> trava(mutex);
    // Ends told twice in a row are kept as one, so the tests do not depend on how often the end of
    // a work is announced.
    if (fases.empty() || fases.back().nome != "fim") fases.push_back({"fim", {}});
  }
  struct Fase {
    std::string nome;
    std::vector<std::pair<uint64_t, uint64_t>> amostras;
  };
  std::mutex mutex;
  std::vector<Fase> fases;
};

// Passes everything on to the screen it wraps except andamento(), which gives its own recorder. It
// keeps only a reference, so the wrapped screen must live longer.
class TelaComAndamento final : public TelaAtualizacao {
 public:
  explicit TelaComAndamento(TelaAtualizacao& interna) : interna_(interna) {}
  CaixaTexto& txtAndamento() override { return interna_.txtAndamento(); }
  CaixaTextoMovel& txtMensagem() override { return interna_.txtMensagem(); }
  void DesabilitaIniciar() override { interna_.DesabilitaIniciar(); }
  ObjetoGenerico& frmAtualizaTavo() override { return interna_.frmAtualizaTavo(); }
  ObjetoGenerico& txtZip() override { return interna_.txtZip(); }
  Andamento& andamento() override { return gravado; }
  AndamentoGravado gravado;

 private:
  TelaAtualizacao& interna_;
};

TEST_F(ExecucaoAtualizacao, CadaFaseLongaDizQuantoFezEAcabaAntesDaSeguinte) {
  MontaPacote("pacote", "update versao_tavo set usuario_altr='x'\r\nGO\r\n");
  EscreveArquivo(raiz / "pacote/2005.3.txt", "update versao_tavo set usuario_altr='y'\r\nGO\r\n");
  EscreveArquivo(raiz / "pacote/Arquivos_Atualizados/Tavo/b.asp", "b");
  // Replaces the list that MontaPacote set, so it has to come after that call; the same goes for
  // controle_versao.txt below.
  p->Versoes = {"2005.1", "2005.2", "2005.3", ""};
  p->pastaPrograma = "C:\\pacote";
  EscreveArquivo(raiz / "pacote/controle_versao.txt", "2005.1\r\n2005.2\r\n2005.3\r\n");
  // Taken before the run, because the scripts change the database later and its size then need not
  // be the one that was backed up.
  const uint64_t tamanhoBanco = fs::file_size(raiz / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb");
  TelaComAndamento comAndamento(tela);

  EXPECT_THROW(cmdIniciar_Click(*p, comAndamento), ProgramaEncerrado);
  ASSERT_FALSE(janela.mensagens.empty());
  EXPECT_EQ(janela.mensagens.back().texto, "Atualização Finalizada com sucesso!");

  std::vector<std::string> nomes;
  for (const auto& f : comAndamento.gravado.fases) nomes.push_back(f.nome);
  // A "fim" between any two phases shows that each work was closed before the next one told its
  // first amount.
  EXPECT_EQ(nomes, (std::vector<std::string>{"bytes", "fim", "arquivos", "fim", "versao", "fim"}));
  // Stops here if a phase is missing, since phases 0, 2 and 4 are read by index below.
  ASSERT_EQ(nomes.size(), 6u);
  const auto& bytes = comAndamento.gravado.fases[0].amostras;
  // The whole database read by the time the archive is done, never more,
  // never backwards.
  EXPECT_EQ(bytes.back(), std::make_pair(tamanhoBanco, tamanhoBanco));
  for (size_t i = 1; i < bytes.size(); ++i) EXPECT_LE(bytes[i - 1].first, bytes[i].first);
  // The copy tells its count in batches, as it yields: ending at the whole
  // package, of the whole package, never backwards.
  const auto& arquivos = comAndamento.gravado.fases[2].amostras;
  ASSERT_FALSE(arquivos.empty());
  // The two files are the index.asp of MontaPacote and the b.asp added above.
  EXPECT_EQ(arquivos.back(), std::make_pair(uint64_t{2}, uint64_t{2}));
  for (size_t i = 1; i < arquivos.size(); ++i) EXPECT_LE(arquivos[i - 1].first, arquivos[i].first);
  // 2005.1 is installed: two of the three lines are pending.
  EXPECT_EQ(comAndamento.gravado.fases[4].amostras,
            (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 2}}));
  // The progress texts themselves are as they always were.
  EXPECT_EQ(tela.andamento.historico.front(), "Aguarde! Criando cópia de segurança...");
  EXPECT_EQ(tela.andamento.historico.back(), "");
}

// The kit's call runs on a thread of its own; what it throws there reaches
// the run as it did when the run made the call itself: the uncaught
// failure's box with the kit's number, and nothing after the backup done.
TEST_F(ExecucaoAtualizacao, FalhaDoKitNoFundoChegaAExecucaoComoAntes) {
  struct Caso {
    const char* nome;
    std::function<void(const fs::path&)> estraga;
    const char* inicio;
  };
  const Caso casos[] = {
      {"sem a biblioteca", [](const fs::path& pk) { fs::remove(pk / "libazip32.so"); },
       "Erro de execução '48':"},
      {"outra biblioteca no lugar",
       [](const fs::path& pk) {
         // Removed first because copy_file does not overwrite. The file is then present under the
         // right name but is the unzip library, and the failure carries another number than when
         // the file is missing.
         fs::remove(pk / "libazip32.so");
         fs::copy_file(pk / "libaunzip32.so", pk / "libazip32.so");
       },
       "Erro de execução '453':"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // All rows share one fixture, so the package, the backups, the copied page, the boxes and the
    // status of the row before are cleared here. The progress history is not, which is why only
    // its last entry is checked.
    fs::remove_all(raiz / "pacote");
    fs::remove_all(raiz / "inetpub/wwwroot/tavo/bkp_atualizacao");
    fs::remove(raiz / "inetpub/wwwroot/tavo/index.asp");
    janela.mensagens.clear();
    janela.statusFinal = -1;
    const fs::path pacote =
        MontaPacote("pacote", "update versao_tavo set usuario_altr='x'\r\nGO\r\n");
    c.estraga(pacote);
    p->pastaPrograma = "C:\\pacote";
    TelaComAndamento comAndamento(tela);

    EXPECT_THROW(ExecutaCliqueIniciar(*p, comAndamento), ProgramaEncerrado);
    EXPECT_EQ(janela.statusFinal, 2);
    // Two boxes in this order: the backup first says that the libraries could not be started, and
    // the failure itself then reaches the general handler.
    ASSERT_EQ(janela.mensagens.size(), 2u);
    EXPECT_EQ(janela.mensagens[0].texto, "Erro inicializando bibliotecas ZIP");
    EXPECT_EQ(janela.mensagens[1].texto.rfind(c.inicio, 0), 0u) << janela.mensagens[1].texto;
    EXPECT_EQ(janela.mensagens[1].estilo, EstiloCaixa::Critico);
    // Nothing was copied and the database was not updated.
    EXPECT_FALSE(fs::exists(raiz / "inetpub/wwwroot/tavo/index.asp"));
    // is_empty throws on a path that does not exist, so this also shows that the backup folder had
    // been made before the kit failed, and that no partial archive stayed in it.
    EXPECT_TRUE(fs::is_empty(raiz / "inetpub/wwwroot/tavo/bkp_atualizacao"));
    // The field was neither cleared nor given a later text: the run stopped inside the backup.
    EXPECT_EQ(tela.andamento.historico.back(), "Aguarde! Criando cópia de segurança...");
  }
}

// The backup's holder ends no program of its own: a database that does
// not open with the password comes back to the run as a failure in the
// words of the box the run would show, and the holder is gone.
TEST(RetencaoDoBanco, BancoQueNaoAbreVoltaComOTextoDaCaixa) {
  teste::PastaTemporaria pasta;
  const fs::path banco = pasta / "QUEL_DAT.mdb";
  teste::CriaBanco(banco, "outra-senha", "CREATE TABLE t (x INTEGER);");
  const std::string antes = LeArquivo(banco);
  const std::string caminho = MapaUnidades().ParaWindows(banco);
  try {
    BancoRetido::Retem("/proc/self/exe", banco, teste::kSenhaDeTeste, std::chrono::seconds(1));
    ADD_FAILURE() << "o banco foi retido";
  } catch (const Falha& falha) {
    EXPECT_EQ(falha.numero(), numero::FalhaDoBanco);
    EXPECT_EQ(falha.descricao(),
              "Não foi possivel abrir uma conexão com o '" + caminho +
                  "'.\r\nMotivo: Não foi possível abrir o banco de dados '" + caminho +
                  "': a senha não confere ou o arquivo não é um banco de dados (file is "
                  "encrypted or is not a database)");
    EXPECT_EQ(falha.descricao().find(teste::kSenhaDeTeste), std::string::npos);
  }
  EXPECT_TRUE(LeArquivo(banco) == antes);
}

}  // namespace
}  // namespace tavo
