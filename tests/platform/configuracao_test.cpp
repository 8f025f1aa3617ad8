/*
 * Writes settings files of many shapes and checks what LeConfiguracao makes of them: the values
 * read, the defaults for what is absent, or one failure naming the file, the line and the reason.
 * The password gets the strictest rules: it is taken exactly as written and must not appear in a
 * failure text. A missing file means defaults unless the environment named it, and
 * ArquivoDeConfiguracao decides which path applies.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/configuracao.h"
#include "platform/falha.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class ConfiguracaoTest : public ::testing::Test {
 protected:
  // Every call rewrites the same file, so a path returned earlier now leads to the latest text.
  // Call LeConfiguracao before the next Arquivo.
  std::string Arquivo(const std::string& texto) {
    teste::EscreveArquivo(tmp / "atualizatavo.ini", texto);
    return (tmp / "atualizatavo.ini").string();
  }
  teste::PastaTemporaria tmp;
};

TEST_F(ConfiguracaoTest, SemArquivoValeOPadrao) {
  Configuracao c = LeConfiguracao((tmp / "nao-existe.ini").string());
  EXPECT_FALSE(c.senhaBanco.empty());
  // C: and Z: both default to the system root, with the letter taken in either case. A unit nobody
  // defined gives a result that tests as false, not a path.
  EXPECT_EQ(c.unidades.Pasta('C'), fs::path("/"));
  EXPECT_EQ(c.unidades.Pasta('z'), fs::path("/"));
  EXPECT_FALSE(c.unidades.Pasta('D'));
  EXPECT_EQ(c.esperaBanco, std::chrono::seconds(30));
  // An empty file is every default too.
  EXPECT_EQ(LeConfiguracao(Arquivo("")).senhaBanco, c.senhaBanco);
}

TEST_F(ConfiguracaoTest, LeSenhaEUnidades) {
  fs::create_directories(tmp / "escola");
  fs::create_directories(tmp / "dados");
  // Mixes what a hand-edited file may hold: a UTF-8 mark, both kinds of comment, a section name in
  // another case, indented keys, and LF with CR LF. The slash after "escola" has to be dropped,
  // since a path ending in a slash does not compare equal to one without it.
  const std::string ini =
      "\xEF\xBB\xBF; configuração do atualizador\n"
      "[banco]\n"
      "senha = s3gr3d0 com espaço\n"
      "espera_segundos = 5\n"
      "\n"
      "[Unidades]\n"
      "  C = " +
      (tmp / "escola").string() +
      "/\r\n"
      "  d=" +
      (tmp / "dados").string() +
      "\n"
      "# fim\n";
  Configuracao c = LeConfiguracao(Arquivo(ini));
  EXPECT_EQ(c.senhaBanco, "s3gr3d0 com espaço");
  EXPECT_EQ(c.esperaBanco, std::chrono::seconds(5));
  EXPECT_EQ(c.unidades.Pasta('c'), tmp / "escola");
  EXPECT_EQ(c.unidades.Pasta('D'), tmp / "dados");
  EXPECT_EQ(c.unidades.Pasta('Z'), fs::path("/"));
  EXPECT_EQ(c.copiasAManter, 0u) << "no setting keeps every backup";
  EXPECT_EQ(LeConfiguracao(Arquivo("[Copias]\nmanter = 3\n")).copiasAManter, 3u);
}

TEST_F(ConfiguracaoTest, ConteudoInvalidoNomeiaArquivoELinhaSemMostrarASenha) {
  const std::string senha = "SenhaSecreta42";
  struct Caso {
    std::string texto;
    int linha;
    std::string motivo;
  } casos[] = {
      {"[banco]\nsenha = " + senha + "\n[outra]\n", 3, "seção desconhecida 'outra'"},
      {"[banco]\nsenha = " + senha + "\nx = 1\n", 3, "chave desconhecida 'x'"},
      {"[banco]\nsenha " + senha + "\n", 2, "linha malformada"},
      {"[banco\nsenha = " + senha + "\n", 1, "linha malformada"},
      {"senha = " + senha + "\n", 1, "chave fora de uma seção 'senha'"},
      {"[banco]\nsenha = " + senha + "\nSENHA = " + senha + "\n", 3, "chave repetida 'SENHA'"},
      {"[banco]\nsenha = " + senha + "\n[unidades]\nC = /nao/existe/mesmo\n", 4,
       "a pasta da unidade C: não existe: '/nao/existe/mesmo'"},
      {"[unidades]\nc = relativa\n", 2,
       "a pasta da unidade C: não é um caminho absoluto: 'relativa'"},
      {"[unidades]\nZ = /\n", 2, "a unidade Z é sempre a raiz do sistema"},
      {"[unidades]\nCC = /\n", 2, "chave desconhecida 'CC'"},
      {"[banco]\nsenha = " + senha + std::string("\0\n", 2), 2, "linha ilegível"},
      {"[banco]\nsenha = " + senha + "\nespera_segundos = " + std::string(300, '0') + "\n", 3,
       "linha longa demais"},
      {"[banco]\n" + std::string("\x01\x02\xFF\xFE") + senha + "\n", 2, "linha malformada"},
      {"[banco]\nsenha = " + senha + "\nespera_segundos = 3601\n", 3,
       "espera_segundos deve ser um número inteiro de segundos, de 0 a 3600: '3601'"},
      {"[banco]\nESPERA_SEGUNDOS = -1\n", 2,
       "ESPERA_SEGUNDOS deve ser um número inteiro de segundos, de 0 a 3600: '-1'"},
      {"[banco]\nespera_segundos = 2.5\n", 2,
       "espera_segundos deve ser um número inteiro de segundos, de 0 a 3600: '2.5'"},
      {"[banco]\nespera_segundos = 30s\n", 2,
       "espera_segundos deve ser um número inteiro de segundos, de 0 a 3600: '30s'"},
      {"[banco]\nespera_segundos =\n", 2,
       "espera_segundos deve ser um número inteiro de segundos, de 0 a 3600: ''"},
      {"[banco]\nespera_segundos = 99999999999999999999\n", 2,
       "espera_segundos deve ser um número inteiro de segundos, de 0 a 3600: "
       "'99999999999999999999'"},
      {"[banco]\nespera_segundos = 1\nespera_segundos = 2\n", 3,
       "chave repetida 'espera_segundos'"},
      {"[copias]\nmanter = 0\n", 2,
       "manter deve ser um número inteiro de cópias, de 1 a 100000: '0'"},
      {"[copias]\nmanter = -3\n", 2,
       "manter deve ser um número inteiro de cópias, de 1 a 100000: '-3'"},
      {"[copias]\nmanter = 5 cópias\n", 2,
       "manter deve ser um número inteiro de cópias, de 1 a 100000: '5 cópias'"},
      {"[copias]\nguardar = 5\n", 2, "chave desconhecida 'guardar'"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    const std::string arquivo = Arquivo(c.texto);
    {
      const Falha f = teste::FalhaDe([&] { LeConfiguracao(arquivo); });
      EXPECT_EQ(f.numero(), numero::TiposIncompativeis);
      EXPECT_EQ(f.descricao(), "Configuração inválida em " + arquivo + ", linha " +
                                   std::to_string(c.linha) + ": " + c.motivo);
      // Checked apart from the full text above, so that a reason in the table that spelled out the
      // password would fail as well.
      EXPECT_EQ(f.descricao().find(senha), std::string::npos) << f.descricao();
    }
  }
}

// The password is what follows "senha =", every character of it: ";" and
// "#" are no comment, there is no length limit, and the quotes that keep
// blanks (or quotes) at its ends are the only ones taken away. What was
// read before the same way is read the same way now.
TEST_F(ConfiguracaoTest, SenhaComoEscrita) {
  const std::string longa(200, 'k');
  // 10002 characters with " ;" in the middle: a length limit or a cut at the semicolon would both
  // shorten it.
  const std::string muitoLonga = std::string(5000, 'L') + " ;" + std::string(5000, 'M');
  // Quotes go only when what they enclose has blanks or quotes at its ends: " ab " loses its pair,
  // while "ab" and an empty pair keep theirs. Unquoted blanks and tabs around the value are
  // dropped, those inside it stay.
  struct Caso {
    std::string linha, senha;
  } casos[] = {
      {"senha = abc ;def", "abc ;def"},
      {"senha = abc;def", "abc;def"},
      {"senha = abc # def ; ghi", "abc # def ; ghi"},
      {"senha = ;abc", ";abc"},
      {"senha=\ta b\t", "a b"},
      {"SENHA = x=y:z", "x=y:z"},
      {"senha = \" ab \"", " ab "},
      {"senha = \"  \"", "  "},
      {"senha = \"\"ab\"\"", "\"ab\""},
      {"senha = \"ab\" ", "\"ab\""},
      {"senha = \"ab", "\"ab"},
      {"senha = ab\"", "ab\""},
      {"senha = \"\"", "\"\""},
      {"senha = 'a b'", "'a b'"},
      {"senha =", ""},
      {"senha = ação€", "ação€"},
      {"senha = " + longa, longa},
      {"senha = " + muitoLonga, muitoLonga},
  };
  for (const auto& c : casos) {
    // Keeps the trace readable for the password of 10002 characters.
    SCOPED_TRACE(c.linha.substr(0, 40));
    // The empty ending makes the password the last line of a file with no terminator. With the
    // other two a second setting follows, and reading its 7 shows that the parser found the next
    // line correctly even after a very long one.
    for (const char* fim : {"\n", "\r\n", ""}) {
      const Configuracao lida = LeConfiguracao(
          Arquivo("[banco]\n  " + c.linha + fim + (*fim ? "espera_segundos = 7\n" : "")));
      EXPECT_EQ(lida.senhaBanco, c.senha);
      if (*fim) {
        EXPECT_EQ(lida.esperaBanco, std::chrono::seconds(7));
      }
    }
  }
}

// A settings file the environment names must be there: a mistyped name
// would otherwise run on the shipped password and every default. The
// default file missing still means every default.
TEST_F(ConfiguracaoTest, ArquivoNomeadoQueNaoExisteFalhaNomeandoO) {
  const std::string nome = (tmp / "nao-existe.ini").string();
  // The second argument says that the environment chose the file, which turns its absence from
  // defaults into a failure.
  const Falha f = teste::FalhaDe([&] { LeConfiguracao(nome, true); });
  EXPECT_EQ(f.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(f.descricao(), "Arquivo não encontrado: a configuração " + nome +
                               ", indicada por ATUALIZATAVO_CONFIG, não existe");
  // The same missing path without that argument gives the same password as an empty file.
  EXPECT_EQ(LeConfiguracao(nome).senhaBanco, LeConfiguracao(Arquivo("")).senhaBanco);
}

TEST_F(ConfiguracaoTest, EsperaNosLimites) {
  // Both ends of the range are accepted; 3601 and -1, just outside it, are among the invalid cases
  // above.
  for (int segundos : {0, 1, 3600}) {
    Configuracao c =
        LeConfiguracao(Arquivo("[banco]\nespera_segundos = " + std::to_string(segundos) + "\n"));
    EXPECT_EQ(c.esperaBanco, std::chrono::seconds(segundos));
  }
}

TEST_F(ConfiguracaoTest, ArquivoQueNaoSePodeLerFalha) {
  // A folder with the name of a settings file exists but cannot be read as text. It must fail, not
  // pass for a missing file and bring in the defaults.
  fs::create_directories(tmp / "pasta.ini");
  {
    const Falha f = teste::FalhaDe([&] { LeConfiguracao((tmp / "pasta.ini").string()); });
    EXPECT_EQ(f.numero(), 75);
    EXPECT_NE(f.descricao().find((tmp / "pasta.ini").string()), std::string::npos);
  }
}

TEST_F(ConfiguracaoTest, ArquivoVemDoAmbiente) {
  const char* antes = getenv("ATUALIZATAVO_CONFIG");
  // Copied at once, because the pointer from getenv may stop being valid when the variable is
  // changed below.
  std::string guardado = antes ? antes : "";
  unsetenv("ATUALIZATAVO_CONFIG");
  EXPECT_EQ(ArquivoDeConfiguracao(), "/etc/atualizatavo/atualizatavo.ini");
  setenv("ATUALIZATAVO_CONFIG", "/outro/lugar.ini", 1);
  EXPECT_EQ(ArquivoDeConfiguracao(), "/outro/lugar.ini");
  // Puts the variable back, or removes it if it was not set, so that other tests in the process
  // see the environment they started with. The checks above are EXPECT, which do not return early
  // and skip this.
  if (antes)
    setenv("ATUALIZATAVO_CONFIG", guardado.c_str(), 1);
  else
    unsetenv("ATUALIZATAVO_CONFIG");
}

}  // namespace
}  // namespace tavo
