// The command line and the journal, with its decorators, on real files.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/diario_atualizacao.h"
#include "app/opcoes.h"
#include "app/tela_com_diario.h"
#include "platform/codificacao.h"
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
  // An error names one argument only. In each pair of options that exclude each other it is the
  // second one, whichever the two are. After --restaurar one plain argument is taken as the file,
  // so "a.zip b.zip" complains of b.zip alone, while an argument that is itself an option is not
  // taken as a file name.
  const std::vector<Caso> casos = {
      {{}, Modo::Janela, "", ""},
      {{"--sem-janela"}, Modo::SemJanela, "", ""},
      {{"--verificar"}, Modo::Verificar, "", ""},
      {{"--restaurar"}, Modo::Restaurar, "", ""},
      {{"--restaurar", "2"}, Modo::Restaurar, "2", ""},
      {{"--copias"}, Modo::Copias, "", ""},
      {{"--copias", "--restaurar"},
       Modo::Invalida,
       "",
       "A opção --restaurar não pode ser usada com outra opção."},
      {{"--restaurar", "DADOS_2005.1.x_06122007.zip"},
       Modo::Restaurar,
       "DADOS_2005.1.x_06122007.zip",
       ""},
      {{"--ajuda"}, Modo::Ajuda, "", ""},
      {{"--help"}, Modo::Ajuda, "", ""},
      {{"--versao"}, Modo::Versao, "", ""},
      {{"--version"}, Modo::Versao, "", ""},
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
    // For a refused command line the file is left out of the comparison; the mode and the error
    // text are what callers can count on.
    if (c.modo != Modo::Invalida) {
      EXPECT_EQ(o.arquivo, c.arquivo);
    }
    EXPECT_EQ(o.erro, c.erro) << testing::PrintToString(c.argumentos);
  }
  EXPECT_EQ(VersaoDoPrograma(), "1.00");
}

// Maps drive C: to a temporary folder and stops the clock at 09:05:07 on 6 December 2007, so that
// a whole journal can be compared as one text, times included.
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
  // A journal that does not exist reads as empty text, so a missing file and an empty one look the
  // same to a test that uses this.
  std::string Diario() const {
    const fs::path arquivo = PastaBackup() / "atualizacao.log";
    return fs::exists(arquivo) ? teste::LeArquivo(arquivo) : std::string();
  }

  // The run's name in its lines: this process, started at the fixed clock's time.
  static std::string Execucao() { return "[" + std::to_string(::getpid()) + "-090507]"; }

  // Must stay the first member. Members are initialised in the order they are declared, and fso is
  // built from Unidades(), which already reads the path of this folder; it is also removed last,
  // after the others are gone.
  teste::PastaTemporaria raiz;
  SistemaArquivosDisco fso;
  teste::RelogioFixo relogio;
};

TEST_F(DiarioTest, EsperaAPastaDoBackupEDepoisAcrescentaUmaLinhaPorEvento) {
  {
    DiarioAtualizacao diario(fso, relogio, teste::kSenhaDeTeste);
    // This event comes before the folder exists. The journal has to keep it and write it ahead of
    // the later ones once the folder is there, which is why it heads the expected text.
    diario.Registra("início", "antes da pasta");
    EXPECT_FALSE(fs::exists(PastaBackup())) << "the journal never makes the folder";
    fs::create_directories(PastaBackup());
    // One event with all three line endings. Each of \r\n, \r and \n ends a line, each line gets
    // its own full prefix, and the last \r\n adds no empty line after the password, which comes
    // out as eight asterisks.
    diario.Registra("relatório",
                    "linha 1\r\nlinha 2\rlinha 3\n" + std::string(teste::kSenhaDeTeste) + "\r\n");
    // The length is given because the literal holds a NUL: 3 + 1 + 3 + 1 + 4 = 12 bytes. Without
    // it the string would end at "com". The NUL is expected as EF BF BD, the UTF-8 form of U+FFFD,
    // and the tab stays as it is.
    diario.Registra("andamento", std::string("com\0nul\tetab", 12));
  }
  const std::string esperado = "06/12/2007 09:05:07 " + Execucao() +
                               " início: antes da pasta\n"
                               "06/12/2007 09:05:07 " +
                               Execucao() +
                               " relatório: linha 1\n"
                               "06/12/2007 09:05:07 " +
                               Execucao() +
                               " relatório: linha 2\n"
                               "06/12/2007 09:05:07 " +
                               Execucao() +
                               " relatório: linha 3\n"
                               "06/12/2007 09:05:07 " +
                               Execucao() +
                               " relatório: ********\n"
                               "06/12/2007 09:05:07 " +
                               Execucao() + " andamento: com\xEF\xBF\xBDnul\tetab\n";
  EXPECT_EQ(Diario(), esperado);
  struct stat st {};
  ASSERT_EQ(stat((PastaBackup() / "atualizacao.log").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. What remains must be read and
  // write for the owner and nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A later run appends.
  {
    DiarioAtualizacao diario(fso, relogio, "");
    diario.Registra("fim", "situação 0");
  }
  EXPECT_EQ(Diario(), esperado + "06/12/2007 09:05:07 " + Execucao() + " fim: situação 0\n");
}

TEST_F(DiarioTest, SemPastaNuncaCriadaNadaEEscrito) {
  {
    DiarioAtualizacao diario(fso, relogio, "");
    diario.Registra("início", "x");
  }
  // Looks at the root of the drive and not at the backup folder, so that even a parent such as
  // inetpub would be noticed.
  EXPECT_TRUE(fs::is_empty(raiz.caminho()));
}

TEST_F(DiarioTest, DecoradoresRegistramMensagensAndamentoERelatorioEDeixamOEncerramento) {
  fs::create_directories(PastaBackup());
  teste::JanelaDeTeste janela;
  teste::CaixaDeTeste andamento;
  {
    // The journal is destroyed at the end of this block, before the file is read, so the
    // comparison does not depend on how late the last line is written.
    DiarioAtualizacao diario(fso, relogio, "");
    ServicosJanelaComDiario comDiario(janela, diario);
    comDiario.MsgBox("Texto da caixa", EstiloCaixa::Critico, "TAVO");
    CaixaTextoComDiario caixa(andamento, diario, "andamento");
    caixa.DefineTexto("Copiando o arquivo a...");
    // Clearing the field reaches the inner box, as its history shows, but gives no journal line
    // and does not count the file before it as copied.
    caixa.DefineTexto("");
    EXPECT_THROW(comDiario.EncerraPrograma(2), ProgramaEncerrado);
  }
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].titulo, "TAVO");
  EXPECT_EQ(janela.statusFinal, 2) << "the face underneath ends the program";
  EXPECT_EQ(andamento.historico, (std::vector<std::string>{"Copiando o arquivo a...", ""}));
  // The copy's progress is counted; the run ended while at that file.
  EXPECT_EQ(Diario(), "06/12/2007 09:05:07 " + Execucao() +
                          " mensagem: TAVO: Texto da caixa\n"
                          "06/12/2007 09:05:07 " +
                          Execucao() +
                          " cópia: parou em \"Copiando o arquivo a...\", depois de 0 arquivo(s) "
                          "copiado(s) para a raiz web, 0 subpasta(s) lida(s)\n");
}

// One line for the whole copy instead of one per folder and file; a copy
// that another event cut short names the text it stopped at, and the
// file it stopped at is not counted as copied.
TEST_F(DiarioTest, CopiaContadaEOndeParou) {
  fs::create_directories(PastaBackup());
  {
    DiarioAtualizacao diario(fso, relogio, "");
    // A file counts once a later text shows that the copy went past it: a.asp when b.asp is
    // announced, b.asp when the database text arrives. With the two folders that gives 2 and 2,
    // written just before the text that ended the copy.
    for (const char* texto :
         {"Lendo a subpasta Arquivos_Atualizados...", "Lendo a subpasta Tavo...",
          "Copiando o arquivo tavo\\a.asp...", "Copiando o arquivo tavo\\b.asp...",
          "Aguarde! Atualizando o banco de dados..."})
      diario.RegistraAndamento(texto);
    // The counts start again from zero after a summary. This folder makes 1, c.asp makes 1 when
    // d.asp is announced, and d.asp is the text still current when the message cuts in.
    diario.RegistraAndamento("Lendo a subpasta Tavo...");
    diario.RegistraAndamento("Copiando o arquivo tavo\\c.asp...");
    diario.RegistraAndamento("Copiando o arquivo tavo\\d.asp...");
    diario.Registra("mensagem", "TAVO: Permissão negada");
  }
  const std::string p = "06/12/2007 09:05:07 " + Execucao() + " ";
  EXPECT_EQ(Diario(),
            p + "cópia: 2 arquivo(s) copiado(s) para a raiz web, 2 subpasta(s) lida(s)\n" + p +
                "andamento: Aguarde! Atualizando o banco de dados...\n" + p +
                "cópia: parou em \"Copiando o arquivo tavo\\d.asp...\", depois de 1 "
                "arquivo(s) copiado(s) para a raiz web, 1 subpasta(s) lida(s)\n" +
                p + "mensagem: TAVO: Permissão negada\n");
}

// However short the password, none of its occurrences is written; a byte
// that is no part of a UTF-8 character is written as \xNN, so the journal
// stays valid UTF-8, and what is valid is written as it came.
TEST_F(DiarioTest, SenhaCurtaMascaradaEBytesForaDoUtf8Escapados) {
  fs::create_directories(PastaBackup());
  // The rows also fix the order of the work: masking comes before escaping. With the password "x",
  // the x of a written \xE9 stays, which it would not if escaping came first, and a password that
  // is the lone byte E9 is still found. The password "*x" gets a mask of # signs. ED A0 80 is a
  // surrogate and F0 9F 98 a character cut short, so each of their bytes is escaped by itself.
  struct Caso {
    std::string senha, texto, escrito;
  } casos[] = {
      {"z", "Copiando o arquivo z.asp", "Copiando o arquivo ********.asp"},
      {"ab", "ab-ab", "********-********"},
      {"*x", "a*xb", "a########b"},
      {"a;b c", "SELECT 'a;b c'", "SELECT '********'"},
      {"ç", "ação", "a********ão"},
      {"x", "arquivo-\xE9\xFF-x.asp", "arquivo-\\xE9\\xFF-********.asp"},
      {"", "sobra \xC3 e \xED\xA0\x80 e \xF0\x9F\x98",
       "sobra \\xC3 e \\xED\\xA0\\x80 e "
       "\\xF0\\x9F\\x98"},
      {"", "válido: ação, €, 😀", "válido: ação, €, 😀"},
      {"\xE9", "caf\xE9 e café", "caf******** e café"},
  };
  std::string esperado;
  // Each row opens the same file with another password and adds one line to it, so the expected
  // text grows along and is compared once, after the loop.
  for (const Caso& c : casos) {
    DiarioAtualizacao diario(fso, relogio, c.senha);
    diario.Registra("andamento", c.texto);
    esperado += "06/12/2007 09:05:07 " + Execucao() + " andamento: " + c.escrito + "\n";
  }
  const std::string diario = Diario();
  EXPECT_EQ(diario, esperado);
  EXPECT_TRUE(EhUtf8Valido(diario));
}

// The journal is the program's own file: a hard link there to a file
// elsewhere, a symbolic link, a FIFO or a folder is never written to (nor
// waited on); the run goes on, and standard error says why once.
TEST_F(DiarioTest, VinculoOuArquivoEspecialNaoRecebeODiario) {
  fs::create_directories(PastaBackup());
  const fs::path diario = PastaBackup() / "atualizacao.log";
  const fs::path alheio = raiz.caminho() / "etc-alheio.conf";
  // prepara puts something other than a plain file of its own at the journal's path, and motivo is
  // a piece of the reason expected on standard error. For the last three it is part of the
  // system's error text; "No such device" begins the one for opening a FIFO for writing, without
  // waiting, while nobody reads it.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    const char* motivo;
  } casos[] = {
      {"vínculo", [&] { fs::create_hard_link(alheio, diario); },
       "é um vínculo (hard link) para um arquivo com outro nome"},
      {"link simbólico", [&] { fs::create_symlink(alheio, diario); }, "symbolic links"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(diario.c_str(), 0600), 0); }, "No such device"},
      {"pasta", [&] { fs::create_directory(diario); }, "Is a directory"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Written before prepara runs, since a hard link needs a target that exists, and written again
    // in each round because the round ends by removing it.
    teste::EscreveArquivo(alheio, "conteúdo alheio\n");
    c.prepara();
    testing::internal::CaptureStderr();
    {
      DiarioAtualizacao d(fso, relogio, "");
      d.Registra("início", "uma linha");
      d.Registra("fim", "outra");
    }
    const std::string erros = testing::internal::GetCapturedStderr();
    EXPECT_EQ(teste::LeArquivo(alheio), "conteúdo alheio\n");
    EXPECT_NE(erros.find(diario.string()), std::string::npos) << erros;
    EXPECT_NE(erros.find(c.motivo), std::string::npos) << erros;
    // Two events were recorded but only one line may appear: the reason is told once per journal,
    // not once per event.
    EXPECT_EQ(std::count(erros.begin(), erros.end(), '\n'), 1) << erros;
    // Removes the link itself and not what it points to. For the folder this works only while it
    // is empty, as remove refuses a folder with something in it.
    fs::remove(diario);
    fs::remove(alheio);
  }
}

}  // namespace
}  // namespace tavo
