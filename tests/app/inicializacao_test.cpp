#include "app/inicializacao.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "nucleo/programa.h"
#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"
#include "tests/support/sem_banco.h"

namespace tavo {
namespace {

using teste::CaixaDeTeste;
using teste::JanelaDeTeste;
using teste::PastaTemporaria;
using teste::SemBanco;  // start-up never touches the database

// The program folder C:\pacote on a drive C: of its own.
class Inicializacao : public ::testing::Test {
 protected:
  Inicializacao() : fso_(Unidades(raiz_)), relogio_(0), p_(fso_, banco_, relogio_, janela_) {
    p_.pastaPrograma = "C:\\pacote";
  }

  // Static because it runs while the fixture is still being built. With C mapped to the temporary
  // folder, C:\pacote\controle_versao.txt is pacote/controle_versao.txt under raiz_.
  static MapaUnidades Unidades(const PastaTemporaria& raiz) {
    MapaUnidades u;
    u.Define('C', raiz.caminho());
    return u;
  }

  // Writes the bytes exactly as given, line ends and encoding included. Call it before Carrega,
  // which reads the file.
  void Controle(const std::string& bytes) {
    teste::EscreveArquivo(raiz_ / "pacote" / "controle_versao.txt", bytes);
  }

  // Runs the start-up; true when it went through, false when it ended the
  // program (with the status it ended with recorded by the window).
  bool Carrega() {
    try {
      Form_Load(p_, rotulo_);
      return true;
    } catch (const ProgramaEncerrado& fim) {
      // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which a bool function
      // does not allow.
      EXPECT_EQ(fim.status, janela_.statusFinal);
      return false;
    }
  }

  // Members are built in this order, whatever the initialiser list says: the folder must exist
  // before fso_ takes its path, and p_ comes after the four objects passed to it.
  PastaTemporaria raiz_;
  SistemaArquivosDisco fso_;
  SemBanco banco_;
  teste::RelogioFixo relogio_;
  JanelaDeTeste janela_;
  Programa p_;
  CaixaDeTeste rotulo_;
};

// Every line is ended, the last one too: Linhas(2, "\n") gives "2005.1\n2005.2\n".
std::string Linhas(int quantas, const char* terminador) {
  std::string texto;
  for (int i = 1; i <= quantas; ++i) texto += "2005." + std::to_string(i) + terminador;
  return texto;
}

// The list start-up should build from Linhas: the versions, then one empty entry.
// ListaDeVersoes(2) is {"2005.1", "2005.2", ""}.
std::vector<std::string> ListaDeVersoes(int quantas) {
  std::vector<std::string> v;
  for (int i = 1; i <= quantas; ++i) v.push_back("2005." + std::to_string(i));
  v.emplace_back();
  return v;
}

// nome becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores. bytes is a std::string so that it can carry a zero byte.
struct Caso {
  const char* nome;
  std::string bytes;
  std::vector<std::string> versoes;
  std::string banner;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct.
void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class ArquivoDeControle : public Inicializacao, public ::testing::WithParamInterface<Caso> {};

TEST_P(ArquivoDeControle, LeAsVersoesEPoeAUltimaNoBanner) {
  const Caso& caso = GetParam();
  Controle(caso.bytes);

  // The text of the first box explains an unexpected ending; the empty check keeps index 0 from
  // being read when there is none.
  ASSERT_TRUE(Carrega()) << (janela_.mensagens.empty() ? "" : janela_.mensagens[0].texto);

  EXPECT_EQ(p_.Versoes, caso.versoes);
  // One entry means the banner was written once, with the final version, and not once for each
  // line read.
  ASSERT_EQ(rotulo_.historico.size(), 1u);
  EXPECT_EQ(rotulo_.Texto(), caso.banner);
  EXPECT_EQ(p_.CaminhoBanco, "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb");
  EXPECT_TRUE(janela_.mensagens.empty());
  EXPECT_EQ(janela_.statusFinal, -1);
}

const std::string kMegabytes(5 * 1024 * 1024, '7');

// Reading stops at the first empty line, so 2005.3 after a blank is ignored, and an empty file
// still gives two empty entries. CR LF, LF and a lone CR all end a line. Bytes that are not UTF-8
// are read as Windows-1252: 0xFE becomes C3 BE. The UTF-8 mark is dropped; its literal is split
// because the digits of 2005 would otherwise extend the \xbf escape. 32767 lines is the most that
// loads.
INSTANTIATE_TEST_SUITE_P(
    Inicializacao, ArquivoDeControle,
    ::testing::Values(
        Caso{"vazio", "", {"", ""}, "TAVO VERSÃO "},
        Caso{"primeira_linha_vazia", "\r\n2005.1\r\n", {"", ""}, "TAVO VERSÃO "},
        Caso{"uma_linha_sem_terminador", "2005.1", {"2005.1", ""}, "TAVO VERSÃO 2005.1"},
        Caso{"crlf", "2005.1\r\n2005.2\r\n", {"2005.1", "2005.2", ""}, "TAVO VERSÃO 2005.2"},
        Caso{"lf_ultima_sem_terminador",
             "2005.1\n2005.2\n2005.3",
             {"2005.1", "2005.2", "2005.3", ""},
             "TAVO VERSÃO 2005.3"},
        Caso{"cr_sozinho", "2005.1\r2005.2\r", {"2005.1", "2005.2", ""}, "TAVO VERSÃO 2005.2"},
        Caso{"linha_vazia_no_meio",
             "2005.1\r\n2005.2\r\n\r\n2005.3\r\n",
             {"2005.1", "2005.2", ""},
             "TAVO VERSÃO 2005.2"},
        Caso{"brancos_mantidos",
             "  2005.1 \r\n 2005.2\r\n",
             {"  2005.1 ", " 2005.2", ""},
             "TAVO VERSÃO  2005.2"},
        Caso{"acentos_windows_1252",
             "2005.1 vers\xe3o\r\n2005.2 a\xe7\xe3o\r\n",
             {"2005.1 versão", "2005.2 ação", ""},
             "TAVO VERSÃO 2005.2 ação"},
        Caso{"utf8_com_marca",
             "\xef\xbb\xbf"
             "2005.1 versão\r\n",
             {"2005.1 versão", ""},
             "TAVO VERSÃO 2005.1 versão"},
        Caso{"bytes_binarios",
             std::string("\x01\x02\xfe\x00z\r\n", 6),
             {std::string("\x01\x02\xc3\xbe\x00z", 6), ""},
             "TAVO VERSÃO " + std::string("\x01\x02\xc3\xbe\x00z", 6)},
        Caso{"linha_de_megabytes",
             kMegabytes + "\r\n",
             {kMegabytes, ""},
             "TAVO VERSÃO " + kMegabytes},
        Caso{"32767_linhas", Linhas(32767, "\r\n"), ListaDeVersoes(32767),
             "TAVO VERSÃO 2005.32767"}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

TEST_F(Inicializacao, SemArquivoDeControleAvisaEEncerra) {
  ASSERT_FALSE(Carrega());

  ASSERT_EQ(janela_.mensagens.size(), 1u);
  EXPECT_EQ(janela_.mensagens[0].texto,
            "Ocorreu um erro: O arquivo controle_versao.txt não foi encontrado!");
  EXPECT_EQ(janela_.mensagens[0].estilo, EstiloCaixa::Critico);
  EXPECT_EQ(janela_.mensagens[0].titulo, "AtualizaTavo");
  EXPECT_EQ(janela_.statusFinal, 2);
  EXPECT_EQ(p_.Err.Number(), -333);
  EXPECT_TRUE(rotulo_.historico.empty());
  // The database path is set before the control file is sought.
  EXPECT_EQ(p_.CaminhoBanco, "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb");
}

TEST_F(Inicializacao, PastaNoLugarDoArquivoDeControleContaComoAusente) {
  // This makes the last component a directory as well, so the name exists but is not a file.
  std::filesystem::create_directories(raiz_ / "pacote" / "controle_versao.txt");

  ASSERT_FALSE(Carrega());
  ASSERT_EQ(janela_.mensagens.size(), 1u);
  EXPECT_EQ(janela_.mensagens[0].texto,
            "Ocorreu um erro: O arquivo controle_versao.txt não foi encontrado!");
  EXPECT_EQ(janela_.statusFinal, 2);
}

TEST_F(Inicializacao, ArquivoDeControleQueNaoAbreAvisaEEncerra) {
  // A named pipe exists but is no text file: opening it must neither wait
  // for a writer nor be taken for a missing file.
  std::filesystem::create_directories(raiz_ / "pacote");
  // Mode 0600 lets the owner read, so the refusal expected below comes from the kind of file and
  // not from its permission bits.
  ASSERT_EQ(mkfifo((raiz_ / "pacote" / "controle_versao.txt").c_str(), 0600), 0);

  ASSERT_FALSE(Carrega());
  ASSERT_EQ(janela_.mensagens.size(), 1u);
  EXPECT_EQ(janela_.mensagens[0].texto,
            "Ocorreu um erro: Permissão negada: C:\\pacote\\controle_versao.txt");
  EXPECT_EQ(p_.Err.Number(), numero::PermissaoNegada);
  EXPECT_EQ(janela_.statusFinal, 2);
  EXPECT_TRUE(rotulo_.historico.empty());
}

TEST_F(Inicializacao, ALinha32768EstouraOContador) {
  // One line more than the largest case that loads, then a further one. The 32767 versions before
  // the overflow do not reach the banner.
  Controle(Linhas(32768, "\n") + "2005.99999\n");

  ASSERT_FALSE(Carrega());

  ASSERT_EQ(janela_.mensagens.size(), 1u);
  EXPECT_EQ(janela_.mensagens[0].texto, "Ocorreu um erro: Estouro");
  EXPECT_EQ(janela_.mensagens[0].estilo, EstiloCaixa::Critico);
  EXPECT_EQ(p_.Err.Number(), 6);
  EXPECT_EQ(janela_.statusFinal, 2);
  EXPECT_TRUE(rotulo_.historico.empty());
}

// The tools read the package with the load event's work alone: each
// failure that would end the load comes to them as the Falha its box would
// have shown, and nothing is shown nor ended.
TEST_F(Inicializacao, SemACaixaCadaFalhaChegaAoChamadorComONumero) {
  const struct {
    const char* nome;
    std::function<void()> prepara;
    int32_t numero;
    const char* descricao;
  } casos[] = {
      {"sem arquivo", [] {}, numero::DoPrograma,
       "O arquivo controle_versao.txt não foi encontrado!"},
      {"pipe no lugar",
       [&] {
         std::filesystem::create_directories(raiz_ / "pacote");
         ASSERT_EQ(mkfifo((raiz_ / "pacote" / "controle_versao.txt").c_str(), 0600), 0);
       },
       numero::PermissaoNegada, "Permissão negada: C:\\pacote\\controle_versao.txt"},
      {"linha 32768",
       [&] {
         std::filesystem::remove(raiz_ / "pacote" / "controle_versao.txt");
         Controle(Linhas(32768, "\n"));
       },
       numero::Estouro, "Estouro"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.prepara();
    try {
      LeControleDoPacote(p_, rotulo_);
      ADD_FAILURE() << "leu";
    } catch (const Falha& falha) {
      EXPECT_EQ(falha.numero(), caso.numero);
      EXPECT_EQ(falha.descricao(), caso.descricao);
    }
    EXPECT_TRUE(janela_.mensagens.empty());
    EXPECT_EQ(janela_.statusFinal, -1);
    EXPECT_TRUE(rotulo_.historico.empty());
    EXPECT_EQ(p_.CaminhoBanco, "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb");
  }
}

TEST_F(Inicializacao, OArquivoDeControleFicaNaPastaDoPrograma) {
  // One trailing separator is dropped before the file name is added, so a
  // drive root finds the file at its top.
  teste::EscreveArquivo(raiz_ / "controle_versao.txt", "2005.7\r\n");
  // A different version in the package folder shows which of the two files was read.
  Controle("2005.1\r\n");
  for (const char* pasta : {"C:\\", "C:/"}) {
    p_.pastaPrograma = pasta;
    ASSERT_TRUE(Carrega()) << pasta;
    EXPECT_EQ(rotulo_.Texto(), "TAVO VERSÃO 2005.7") << pasta;
  }
  p_.pastaPrograma = "C:\\pacote\\";
  ASSERT_TRUE(Carrega());
  EXPECT_EQ(rotulo_.Texto(), "TAVO VERSÃO 2005.1");
}

}  // namespace
}  // namespace tavo
