// The binding modAddZip against the real compression kit and against
// stand-ins that record every call, each copied into a program folder of
// its own.

#include "backup/mod_add_zip.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backup/biblioteca_kit.h"
#include "nucleo/programa.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/backup/ferramentas_zip.h"
#include "tests/support/falha_de.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"
#include "tests/support/sem_banco.h"

namespace tavo::teste {
namespace {

namespace fs = std::filesystem;

// Both paths are written as the program writes them, with drive letter and backslashes. The
// fixture maps drive C to its temporary folder, so they lead to hostZip and hostBanco.
constexpr const char* kArquivoZip =
    "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\DADOS_2005.0.0_06122007.zip";
constexpr const char* kCaminhoBanco = "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb";

using teste::SemBanco;

// A control whose properties are fixed values; any other name fails as a
// missing property does.
class Controle : public ObjetoGenerico {
 public:
  explicit Controle(std::map<std::string, Valor> propriedades)
      : propriedades_(std::move(propriedades)) {}
  Valor Propriedade(const std::string& nome) const override {
    // The lookup is case-sensitive: the window must offer "hWnd" and the text box "Hwnd", spelled
    // as the binding asks for them.
    auto it = propriedades_.find(nome);
    if (it == propriedades_.end())
      Levanta(numero::PropriedadeInexistente,
              "O objeto não dá suporte para esta propriedade ou método: " + nome);
    return it->second;
  }

 private:
  std::map<std::string, Valor> propriedades_;
};

// Watches which entry point is asked for, of which library file, and hands
// the question on to the real loader.
class CarregadorObservado : public CarregadorBibliotecas {
 public:
  // Registers itself for as long as it lives, so it must be built before the first call whose
  // lookup a test wants to see. The destructor withdraws the pointer before it dangles.
  CarregadorObservado() { DefineCarregadorDoKit(this); }
  ~CarregadorObservado() override { DefineCarregadorDoKit(nullptr); }
  void* PontoDeEntrada(const fs::path& arquivo, const std::string& nome) override {
    // Noted before the lookup, so a request that then fails is listed too. Only the file name is
    // kept, because the folder is a temporary one.
    pedidos.push_back(arquivo.filename().string() + " " + nome);
    return real_.PontoDeEntrada(arquivo, nome);
  }
  std::vector<std::string> pedidos;

 private:
  CarregadorDinamico real_;
};

MapaUnidades UnidadeC(const fs::path& pasta) {
  MapaUnidades unidades;
  unidades.Define('C', pasta);
  return unidades;
}

class ModAddZipTest : public ::testing::Test {
 protected:
  ModAddZipTest() : fso(UnidadeC(raiz.caminho())), p(fso, banco, relogio, janela) {
    // The same folder as raiz / "pacote", where Instala puts the libraries; the binding looks for
    // them there.
    p.pastaPrograma = "C:\\pacote\\";
    fs::create_directories(raiz / "pacote");
    EscreveArquivo(hostBanco, dados);
    fs::create_directories(hostBkp);
    // Tells the recording libraries where to write their calls. It has to be set before the first
    // of them runs, and the overwrite flag replaces the path left by the previous test.
    setenv("TAVO_GRAVADOR_KIT", registro.c_str(), 1);
  }

  // Keeps the library's file name, since the binding finds it by that name. A test leaves a
  // library out simply by not installing it; installing the same one twice throws, because
  // copy_file refuses an existing target.
  void Instala(const char* biblioteca) {
    fs::copy_file(biblioteca, raiz / "pacote" / fs::path(biblioteca).filename());
  }

  // One line per recorded call, in call order. If no call was made the file may not exist; the
  // stream then fails to open and the result is empty.
  std::vector<std::string> Chamadas() const {
    std::vector<std::string> linhas;
    std::ifstream f(registro);
    for (std::string linha; std::getline(f, linha);) linhas.push_back(linha);
    return linhas;
  }

  void EsperaMensagemDeErro() {
    // Stops this helper before mensagens[0] is read from an empty list. It also demands exactly
    // one message, so a test that initializes repeatedly must clear the list in between.
    ASSERT_EQ(janela.mensagens.size(), 1u);
    EXPECT_EQ(janela.mensagens[0].texto, "Erro inicializando bibliotecas ZIP");
    EXPECT_EQ(janela.mensagens[0].estilo, EstiloCaixa::Critico);
    EXPECT_EQ(janela.mensagens[0].titulo, "AtualizaTavo");
  }

  // Declared first because members are built in declaration order, and the host paths and fso
  // below are derived from it.
  PastaTemporaria raiz;
  // Existing folders are found whatever their case: the web root holds
  // "Tavo" while the program writes "tavo".
  const fs::path hostBanco = raiz / "inetpub/wwwroot/Tavo/bd/QUEL_DAT.mdb";
  const fs::path hostBkp = raiz / "inetpub/wwwroot/Tavo/bkp_atualizacao";
  const fs::path hostZip = hostBkp / "DADOS_2005.0.0_06122007.zip";
  const fs::path registro = raiz / "chamadas.txt";
  const std::string dados = DadosDeTeste(3 * 1024 * 1024 + 17);

  SistemaArquivosDisco fso;
  SemBanco banco;
  RelogioFixo relogio{0};
  JanelaDeTeste janela;
  // Comes after the four objects handed to its constructor. The tests read messages from janela
  // that were shown through p.janela, so both must be the same window.
  Programa p;
  // The two handles differ so that the recorded calls show which control each value came from.
  Controle frmAtualizaTavo{{{"hWnd", int64_t{4242}}}};
  Controle txtZip{{{"Hwnd", int64_t{77}}}};
};

TEST_F(ModAddZipTest, ChamaOKitNaOrdemComOsIdentificadoresEOsCaminhosDoHost) {
  Instala(GRAVADOR_AZIP32);
  Instala(GRAVADOR_AUNZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco);

  EXPECT_TRUE(janela.mensagens.empty());
  // The first six calls come from InicializaZip, alternating between the two libraries; the last
  // four come from CompactaArquivo and touch only the zip library. The paths must arrive already
  // translated, with the folder's real spelling "Tavo".
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{
                            "addZIP_Initialise",
                            "addUNZIP_Initialise",
                            "addZIP_SetParentWindowHandle(4242)",
                            "addUNZIP_SetParentWindowHandle(4242)",
                            "addZIP_SetWindowHandle(77)",
                            "addUNZIP_SetWindowHandle(77)",
                            "addZIP_SetCompressionLevel(3)",
                            "addZIP_Include(" + hostBanco.string() + ")",
                            "addZIP_ArchiveName(" + hostZip.string() + ")",
                            "addZIP",
                        }));
}

TEST_F(ModAddZipTest, KitDeVerdadeGravaOArquivoComOBancoDentro) {
  Instala(KIT_AZIP32);
  Instala(KIT_AUNZIP32);
  // Built before InicializaZip so that its six lookups are recorded along with the four of
  // CompactaArquivo.
  CarregadorObservado carregador;
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco);

  EXPECT_TRUE(janela.mensagens.empty());
  EXPECT_EQ(carregador.pedidos, (std::vector<std::string>{
                                    "libazip32.so addZIP_Initialise",
                                    "libaunzip32.so addUNZIP_Initialise",
                                    "libazip32.so addZIP_SetParentWindowHandle",
                                    "libaunzip32.so addUNZIP_SetParentWindowHandle",
                                    "libazip32.so addZIP_SetWindowHandle",
                                    "libaunzip32.so addUNZIP_SetWindowHandle",
                                    "libazip32.so addZIP_SetCompressionLevel",
                                    "libazip32.so addZIP_Include",
                                    "libazip32.so addZIP_ArchiveName",
                                    "libazip32.so addZIP",
                                }));
  EXPECT_TRUE(UnzipAceita(hostZip));
  EXPECT_EQ(EntradasDoZip(hostZip), std::vector<std::string>{"QUEL_DAT.mdb"});
  EXPECT_TRUE(ConteudoDaEntrada(hostZip, "QUEL_DAT.mdb") == dados);
}

TEST_F(ModAddZipTest, SemLibazip32AMensagemEDepoisCompactaArquivoFalhaNaPrimeiraChamada) {
  Instala(GRAVADOR_AUNZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  // InicializaZip reports the failure as a message and leaves it in p.Err, returning normally,
  // whereas CompactaArquivo below raises it to its caller.
  EsperaMensagemDeErro();
  EXPECT_EQ(p.Err.Number(), 48);
  // The unzip library is installed, yet it records nothing: the first call goes to the zip
  // library, and its failure skips the rest.
  EXPECT_TRUE(Chamadas().empty());

  {
    const Falha falha = teste::FalhaDe(
        [&] { CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco); });
    EXPECT_EQ(falha.numero(), 48);
    EXPECT_NE(falha.descricao().find((raiz / "pacote" / "libazip32.so").string()),
              std::string::npos)
        << falha.descricao();
  }
  EXPECT_TRUE(Chamadas().empty());
  EXPECT_TRUE(NomesNaPasta(hostBkp).empty());
}

TEST_F(ModAddZipTest, SemLibaunzip32AsChamadasDeIdentificadorSaoPuladasECompactaArquivoFunciona) {
  Instala(GRAVADOR_AZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  EsperaMensagemDeErro();
  // The second call, addUNZIP_Initialise, is the one that fails, so neither library receives a
  // handle.
  EXPECT_EQ(Chamadas(), std::vector<std::string>{"addZIP_Initialise"});

  CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco);
  // The one call from InicializaZip plus the four of CompactaArquivo, which does not need the
  // unzip library.
  EXPECT_EQ(Chamadas().size(), 5u);
  EXPECT_EQ(Chamadas().back(), "addZIP");
}

TEST_F(ModAddZipTest, SemLibaunzip32OKitDeVerdadeAindaGravaOArquivo) {
  Instala(KIT_AZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  EsperaMensagemDeErro();
  CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco);
  EXPECT_TRUE(UnzipAceita(hostZip));
  EXPECT_TRUE(ConteudoDaEntrada(hostZip, "QUEL_DAT.mdb") == dados);
}

TEST_F(ModAddZipTest, PontoDeEntradaAusenteFalhaNaSuaChamada) {
  Instala(GRAVADOR_AZIP32_INCOMPLETO);
  Instala(GRAVADOR_AUNZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  EsperaMensagemDeErro();
  EXPECT_EQ(p.Err.Number(), 453);
  EXPECT_EQ(p.Err.Description(),
            "Ponto de entrada 'addZIP_SetWindowHandle' não encontrado em 'libazip32.so'");
  // A missing entry point is noticed only when its turn comes: both initializations and both
  // parent window calls have already gone through, and the fifth call fails.
  EXPECT_EQ(Chamadas().size(), 4u);
}

TEST_F(ModAddZipTest, IdentificadorIlegivelPulaAsChamadasSeguintes) {
  Instala(GRAVADOR_AZIP32);
  Instala(GRAVADOR_AUNZIP32);
  // The count shows where the sequence stopped. An unreadable window handle leaves only the two
  // initializations; an unreadable text box handle comes after the two parent window calls,
  // leaving four.
  struct {
    const char* caso;
    Controle janelaPrincipal;
    Controle caixa;
    int32_t numero;
    size_t chamadas;
  } casos[] = {
      {"janela sem hWnd", Controle{{}}, Controle{{{"Hwnd", int64_t{77}}}}, 438, 2},
      {"caixa sem Hwnd", Controle{{{"hWnd", int64_t{1}}}}, Controle{{}}, 438, 4},
      {"além de 32 bits", Controle{{{"hWnd", int64_t{1}}}},
       Controle{{{"Hwnd", int64_t{2147483648}}}}, 6, 4},
      {"não é número", Controle{{{"hWnd", int64_t{1}}}}, Controle{{{"Hwnd", std::string("x")}}}, 13,
       4},
  };
  for (auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // Each case starts with no recorded calls and no messages; otherwise the counts would add up
    // from case to case.
    fs::remove(registro);
    janela.mensagens.clear();
    InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, caso.janelaPrincipal, caso.caixa);
    EsperaMensagemDeErro();
    EXPECT_EQ(p.Err.Number(), caso.numero);
    EXPECT_EQ(Chamadas().size(), caso.chamadas);
  }
}

TEST_F(ModAddZipTest, BibliotecaQueNaoCarregouEhTentadaDeNovoNaChamadaSeguinte) {
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  EsperaMensagemDeErro();
  // The library arrives only after the first attempt has failed, so the failure must not be
  // remembered. The four calls expected are those of CompactaArquivo alone, as addZIP_Initialise
  // never reached the library.
  Instala(GRAVADOR_AZIP32);
  CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco);
  EXPECT_EQ(Chamadas().size(), 4u);
}

// The update must not go on to change the database when its backup failed.
TEST_F(ModAddZipTest, FalhaDoAddZipChegaAoChamador) {
  Instala(KIT_AZIP32);
  Instala(KIT_AUNZIP32);
  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, frmAtualizaTavo, txtZip);
  const struct {
    const char* caso;
    std::string arquivoZip;
    std::string banco;
    int32_t numero;
  } casos[] = {
      {"banco ausente", kArquivoZip, "c:\\inetpub\\wwwroot\\tavo\\bd\\OUTRO.mdb", 53},
      {"pasta da cópia ausente", "c:\\inetpub\\wwwroot\\tavo\\nao_ha\\DADOS.zip", kCaminhoBanco,
       76},
  };
  // One initialization serves both cases, so the second also shows that a failed request does not
  // spoil the next.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    {
      const Falha falha = teste::FalhaDe(
          [&] { CompactaArquivo(p.Fso, p.pastaPrograma, caso.arquivoZip, caso.banco); });
      EXPECT_EQ(falha.numero(), caso.numero);
      // The description must name both paths as the caller gave them, in the program's form and
      // not the host's.
      EXPECT_NE(falha.descricao().find(caso.arquivoZip), std::string::npos) << falha.descricao();
      EXPECT_NE(falha.descricao().find(caso.banco), std::string::npos) << falha.descricao();
    }
    // A failed backup must leave nothing in the backup folder, neither an archive nor a partial
    // file.
    EXPECT_TRUE(NomesNaPasta(hostBkp).empty());
  }
}

TEST_F(ModAddZipTest, ResultadoDiferenteDeZeroViraFalha) {
  Instala(GRAVADOR_AZIP32);
  // Makes the recording library's addZIP answer 6, which the binding must raise as failure 61.
  // InicializaZip is not called here: CompactaArquivo loads the library by itself.
  setenv("TAVO_GRAVADOR_ADDZIP", "6", 1);
  {
    const Falha falha = teste::FalhaDe(
        [&] { CompactaArquivo(p.Fso, p.pastaPrograma, kArquivoZip, kCaminhoBanco); });
    EXPECT_EQ(falha.numero(), 61);
  }
  // The environment belongs to the whole process, so the forced result would otherwise carry over
  // into later tests.
  unsetenv("TAVO_GRAVADOR_ADDZIP");
}

}  // namespace
}  // namespace tavo::teste
