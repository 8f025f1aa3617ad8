/*
 * Checks how text files are opened and read line by line through SistemaArquivosDisco, and the
 * encoding helpers beneath that. Files are written as raw bytes into a temporary folder that
 * stands for drive C:, then read back as UTF-8 lines. A file counts as UTF-8 only if all of it is
 * valid; otherwise the whole of it is read as Windows-1252. The end of the file is signalled by a
 * failure from ReadLine, not by an empty line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codificacao.h"
#include "platform/falha.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class LeitorTextoTest : public ::testing::Test {
 protected:
  // Unidades() uses tmp, which is declared before fso and therefore already exists when fso is
  // built.
  LeitorTextoTest() : fso(Unidades()) {}
  MapaUnidades Unidades() {
    MapaUnidades m;
    m.Define('C', tmp.caminho());
    return m;
  }

  // Every line of a file holding `bytes`, read until the end.
  std::vector<std::string> Linhas(const std::string& bytes) {
    teste::EscreveArquivo(tmp / "texto.txt", bytes);
    // Asked for in capitals although the file is texto.txt: names match in any case, as on
    // Windows.
    auto leitor = fso.OpenTextFile("c:\\TEXTO.TXT");
    std::vector<std::string> linhas;
    // Only the failure after the last line ends the loop. Its text must show the path as it was
    // asked for, not the one on disk.
    for (;;) {
      try {
        linhas.push_back(leitor->ReadLine());
      } catch (const Falha& f) {
        EXPECT_EQ(f.numero(), numero::EntradaAposFimDoArquivo);
        EXPECT_EQ(f.descricao(), "Entrada após o final do arquivo: c:\\TEXTO.TXT");
        break;
      }
    }
    leitor->Close();
    return linhas;
  }

  teste::PastaTemporaria tmp;
  SistemaArquivosDisco fso;
};

using V = std::vector<std::string>;

TEST_F(LeitorTextoTest, LinhasDeCadaTipoDeArquivo) {
  const std::string longa(5 * 1024 * 1024, 'x');
  // 65535 bytes, so in its case below the CR is byte 65536, the last of a 64 KiB block, and the LF
  // opens the next. The pair must still end a single line.
  const std::string quaseBloco(64 * 1024 - 1, 'y');
  std::string acentos;
  for (int i = 0; i < 40000; ++i) acentos += "ã";  // cut at every block's end
  // CR LF ends one line, but LF CR ends two: "a\n\rb" gives "a", "" and "b". A final terminator
  // adds no empty line. In the last case one invalid byte after 80000 valid ones turns every "ã"
  // into two Windows-1252 characters, so the encoding must be settled before the first line is
  // returned. For the same reason the mark is kept as text when the file is not UTF-8.
  struct Caso {
    const char* nome;
    std::string bytes;
    V linhas;
  } casos[] = {
      {"vazio", "", {}},
      {"só um terminador", "\n", {""}},
      {"primeira linha vazia", "\r\nabc", {"", "abc"}},
      {"linha vazia no meio", "a\n\nb\n", {"a", "", "b"}},
      {"sem terminador final", "a\nb", {"a", "b"}},
      {"brancos mantidos", "  a  \r\n\t \r\n", {"  a  ", "\t "}},
      {"CR LF, LF e CR sozinho", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"CR no fim", "a\r", {"a"}},
      {"CR e depois CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF e CR são dois", "a\n\rb", {"a", "", "b"}},
      {"Windows-1252", "vers\xE3o 2005.3\r\n\x80 \x93x\x94\r\n", {"versão 2005.3", "€ “x”"}},
      {"Windows-1252 indefinidos", "\x81\x8D\x8F\x90\x9D", {"\u0081\u008D\u008F\u0090\u009D"}},
      {"UTF-8 com marca", "\xEF\xBB\xBFversão\r\nfim", {"versão", "fim"}},
      {"UTF-8 sem marca", "versão\n", {"versão"}},
      {"só a marca", "\xEF\xBB\xBF", {}},
      {"marca num arquivo Windows-1252", "\xEF\xBB\xBF\xE3", {"ï»¿ã"}},
      {"binário", "a\0b\n\x01\x02\xFF"s, {"a\0b"s, "\x01\x02ÿ"}},
      {"binário em UTF-8", "a\0b\n\x01\x02"s, {"a\0b"s, "\x01\x02"}},
      {"linha de 5 MB", longa + "\nfim", {longa, "fim"}},
      {"CR LF no fim de um bloco", quaseBloco + "\r\nz", {quaseBloco, "z"}},
      {"UTF-8 cortado nos blocos", acentos + "\n", {acentos}},
      {"um byte Windows-1252 no fim decide tudo",
       acentos + "\xE7",
       {Windows1252ParaUtf8(acentos + "\xE7")}},
  };
  for (const auto& c : casos) {
    V lidas = Linhas(c.bytes);
    EXPECT_EQ(lidas.size(), c.linhas.size()) << c.nome;
    // Skips the comparison by index, which could run past the shorter list, and goes on with the
    // other cases.
    if (lidas.size() != c.linhas.size()) continue;
    for (size_t i = 0; i < lidas.size(); ++i)
      EXPECT_TRUE(lidas[i] == c.linhas[i]) << c.nome << ", linha " << i;
  }
}

TEST_F(LeitorTextoTest, FimDeLinhaOlhaOProximoCaractere) {
  // After "ab" and its LF, the next character is the CR, so an empty line is waiting; once that is
  // read, "c" follows. At the end of the file the answer is also true, and asking again consumes
  // nothing.
  teste::EscreveArquivo(tmp / "a.txt", "ab\n\rcd");
  auto leitor = fso.OpenTextFile("c:\\a.txt");
  EXPECT_FALSE(leitor->AtEndOfLine());
  EXPECT_EQ(leitor->ReadLine(), "ab");
  EXPECT_TRUE(leitor->AtEndOfLine());
  EXPECT_EQ(leitor->ReadLine(), "");
  EXPECT_FALSE(leitor->AtEndOfLine());
  EXPECT_EQ(leitor->ReadLine(), "cd");
  EXPECT_TRUE(leitor->AtEndOfLine());
  EXPECT_TRUE(leitor->AtEndOfLine());
  EXPECT_THROW(leitor->ReadLine(), Falha);

  teste::EscreveArquivo(tmp / "vazio.txt", "");
  EXPECT_TRUE(fso.OpenTextFile("c:\\vazio.txt")->AtEndOfLine());
  // The mark is skipped before looking ahead, so the next character is the CR.
  teste::EscreveArquivo(tmp / "marca.txt", "\xEF\xBB\xBF\r\n");
  EXPECT_TRUE(fso.OpenTextFile("c:\\marca.txt")->AtEndOfLine());
}

TEST_F(LeitorTextoTest, AbreSoParaLerEFalhaComClareza) {
  Falha semArquivo(0, "");
  try {
    fso.OpenTextFile("c:\\Falta.txt");
  } catch (const Falha& f) {
    semArquivo = f;
  }
  EXPECT_EQ(semArquivo.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(semArquivo.descricao(), "Arquivo não encontrado: c:\\Falta.txt");
  // Opening for reading must not create the missing file.
  EXPECT_FALSE(fs::exists(tmp / "Falta.txt"));

  fs::create_directories(tmp / "pasta");
  {
    const Falha f = teste::FalhaDe([&] { fso.OpenTextFile("c:\\pasta"); });
    EXPECT_EQ(f.numero(), numero::PermissaoNegada);
    EXPECT_NE(f.descricao().find("c:\\pasta"), std::string::npos);
  }
  // A named pipe is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo((tmp / "cano").c_str(), 0644), 0);
  {
    const Falha f = teste::FalhaDe([&] { fso.OpenTextFile("c:\\cano"); });
    EXPECT_EQ(f.numero(), numero::PermissaoNegada);
  }
  {
    // Windows allows no "|" in a name, so this fails as a path not found rather than a file not
    // found.
    const Falha f = teste::FalhaDe([&] { fso.OpenTextFile("c:\\a|b.txt"); });
    EXPECT_EQ(f.numero(), numero::CaminhoNaoEncontrado);
  }
}

TEST_F(LeitorTextoTest, DepoisDeFecharNadaMaisSeLe) {
  teste::EscreveArquivo(tmp / "a.txt", "linha\n");
  auto leitor = fso.OpenTextFile("c:\\a.txt");
  leitor->Close();
  // Closing twice is accepted, but reading afterwards fails even though a line was left unread.
  leitor->Close();
  EXPECT_THROW(leitor->ReadLine(), Falha);
  EXPECT_THROW(leitor->AtEndOfLine(), Falha);
  // The file is free again: it can go.
  fso.DeleteFile("c:\\a.txt", ApagaSomenteLeitura::Nao);
  EXPECT_FALSE(fs::exists(tmp / "a.txt"));
}

TEST(Codificacao, Utf8ValidoEWindows1252) {
  EXPECT_TRUE(EhUtf8Valido(""));
  EXPECT_TRUE(EhUtf8Valido("versão €"));
  EXPECT_FALSE(EhUtf8Valido("vers\xE3o"));
  EXPECT_FALSE(EhUtf8Valido("\xC3"));              // unfinished
  EXPECT_FALSE(EhUtf8Valido("\xC0\xAF"));          // overlong
  EXPECT_FALSE(EhUtf8Valido("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(EhUtf8Valido("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_EQ(Windows1252ParaUtf8("a\xE7\xE3o \x80\x9F\xFF"), "ação €Ÿÿ");

  // A character split over two blocks, byte by byte.
  VerificadorUtf8 v;
  // Three bytes of "€" and two of "ã" make five calls, so the checker must remember an unfinished
  // character between them. Termina confirms that none is left open.
  for (char c : std::string("€ã")) v.Acrescenta(&c, 1);
  EXPECT_TRUE(v.Termina());
}

}  // namespace
}  // namespace tavo
