// The command line and the journal, with its decorators, on real files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/diario_atualizacao.h"
#include "app/opcoes.h"
#include "app/tela_com_diario.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo {
namespace {

TEST(LeOpcoes, CadaModoEOQueNaoSeAceita) {
  struct Caso {
    std::vector<std::string> argumentos;
    Modo modo;
    std::string arquivo;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {{}, Modo::Janela, "", ""},
      {{"--sem-janela"}, Modo::SemJanela, "", ""},
      {{"--verificar"}, Modo::Verificar, "", ""},
      {{"--restaurar"}, Modo::Restaurar, "", ""},
      {{"--restaurar", "2"}, Modo::Restaurar, "2", ""},
      {{"--copias"}, Modo::Copias, "", ""},
      {{"--copias", "--restaurar"}, Modo::Invalida, "",
       "A opção --restaurar não pode ser usada com outra opção."},
      {{"--restaurar", "DADOS_2005.1.x_06122007.zip"},
       Modo::Restaurar,
       "DADOS_2005.1.x_06122007.zip",
       ""},
      {{"--ajuda"}, Modo::Ajuda, "", ""},
      {{"--help"}, Modo::Ajuda, "", ""},
      {{"--versao"}, Modo::Versao, "", ""},
      {{"--restaurar", ""},
       Modo::Invalida,
       "",
       "A opção --restaurar recebeu um nome de arquivo vazio."},
      {{"--restaurar", "a.zip", "b.zip"}, Modo::Invalida, "", "Opção desconhecida: b.zip."},
      {{"--verificar", "--sem-janela"},
       Modo::Invalida,
       "",
       "A opção --sem-janela não pode ser usada com outra opção."},
      {{"--restaurar", "--verificar"},
       Modo::Invalida,
       "",
       "A opção --verificar não pode ser usada com outra opção."},
      {{"-x"}, Modo::Invalida, "", "Opção desconhecida: -x."},
  };
  for (const Caso& c : casos) {
    const Opcoes o = LeOpcoes(c.argumentos);
    EXPECT_EQ(o.modo, c.modo) << testing::PrintToString(c.argumentos);
    if (c.modo != Modo::Invalida) {
      EXPECT_EQ(o.arquivo, c.arquivo);
    }
    EXPECT_EQ(o.erro, c.erro) << testing::PrintToString(c.argumentos);
  }
  EXPECT_EQ(VersaoDoPrograma(), "1.00");
}

class DiarioTest : public ::testing::Test {
 protected:
  DiarioTest() : fso(Unidades()), relogio(teste::InstanteLocal(2007, 12, 6, 9, 5, 7)) {}
  MapaUnidades Unidades() {
    MapaUnidades u;
    u.Define('C', raiz.caminho());
    return u;
  }
  fs::path PastaBackup() const {
    return raiz.caminho() / "inetpub" / "wwwroot" / "tavo" / "bkp_atualizacao";
  }
  std::string Diario() const {
    const fs::path arquivo = PastaBackup() / "atualizacao.log";
    return fs::exists(arquivo) ? teste::LeArquivo(arquivo) : std::string();
  }

  teste::PastaTemporaria raiz;
  SistemaArquivosDisco fso;
  teste::RelogioFixo relogio;
};

TEST_F(DiarioTest, EsperaAPastaDoBackupEDepoisAcrescentaUmaLinhaPorEvento) {
  {
    DiarioAtualizacao diario(fso, relogio, teste::kSenhaDeTeste);
    diario.Registra("início", "antes da pasta");
    EXPECT_FALSE(fs::exists(PastaBackup())) << "the journal never makes the folder";
    fs::create_directories(PastaBackup());
    diario.Registra("relatório",
                    "linha 1\r\nlinha 2\rlinha 3\n" + std::string(teste::kSenhaDeTeste) + "\r\n");
    diario.Registra("andamento", std::string("com\0nul\tetab", 12));
  }
  const std::string esperado =
      "06/12/2007 09:05:07 início: antes da pasta\n"
      "06/12/2007 09:05:07 relatório: linha 1\n"
      "06/12/2007 09:05:07 relatório: linha 2\n"
      "06/12/2007 09:05:07 relatório: linha 3\n"
      "06/12/2007 09:05:07 relatório: ********\n"
      "06/12/2007 09:05:07 andamento: com\xEF\xBF\xBDnul\tetab\n";
  EXPECT_EQ(Diario(), esperado);
  struct stat st {};
  ASSERT_EQ(stat((PastaBackup() / "atualizacao.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A later run appends.
  {
    DiarioAtualizacao diario(fso, relogio, "");
    diario.Registra("fim", "situação 0");
  }
  EXPECT_EQ(Diario(), esperado + "06/12/2007 09:05:07 fim: situação 0\n");
}

TEST_F(DiarioTest, SemPastaNuncaCriadaNadaEEscrito) {
  {
    DiarioAtualizacao diario(fso, relogio, "");
    diario.Registra("início", "x");
  }
  EXPECT_TRUE(fs::is_empty(raiz.caminho()));
}

TEST_F(DiarioTest, DecoradoresRegistramMensagensAndamentoERelatorioEDeixamOEncerramento) {
  fs::create_directories(PastaBackup());
  teste::JanelaDeTeste janela;
  teste::CaixaDeTeste andamento;
  {
    DiarioAtualizacao diario(fso, relogio, "");
    ServicosJanelaComDiario comDiario(janela, diario);
    comDiario.MsgBox("Texto da caixa", EstiloCaixa::Critico, "TAVO");
    CaixaTextoComDiario caixa(andamento, diario, "andamento");
    caixa.DefineTexto("Copiando o arquivo a...");
    caixa.DefineTexto("");
    EXPECT_THROW(comDiario.EncerraPrograma(2), ProgramaEncerrado);
  }
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].titulo, "TAVO");
  EXPECT_EQ(janela.statusFinal, 2) << "the face underneath ends the program";
  EXPECT_EQ(andamento.historico, (std::vector<std::string>{"Copiando o arquivo a...", ""}));
  EXPECT_EQ(Diario(),
            "06/12/2007 09:05:07 mensagem: TAVO: Texto da caixa\n"
            "06/12/2007 09:05:07 andamento: Copiando o arquivo a...\n");
}

}  // namespace
}  // namespace tavo
