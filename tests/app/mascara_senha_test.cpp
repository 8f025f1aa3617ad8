// The one mask every output passes its texts through.

#include "app/mascara_senha.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codificacao.h"

namespace tavo {
namespace {

// Every occurrence, however short the password, and nothing else of the
// text: a report's bytes (a NUL, CR LF, bytes that are not UTF-8) stay as
// they were around the masks, no UTF-8 character is split, and the
// password is never found again in what comes out, nor does masking twice
// change anything.
TEST(MascaraSenha, TodaOcorrenciaENadaMais) {
  struct Caso {
    std::string senha, texto, mascarado;
  } casos[] = {
      {"", "nada muda", "nada muda"},
      {"a", "banana", "b********n********n********"},
      {"aa", "aaa", "********a"},
      {"ab;", "x ab; y\r\nab;", "x ******** y\r\n********"},
      {"*", "a*b", "a########b"},
      {"*#", "*#*#", "%%%%%%%%%%%%%%%%"},
      {" s ", "[ s ]", "[********]"},
      {"\"q\"", "'\"q\"'", "'********'"},
      {"é", "café é", "caf******** ********"},
      {"\xA9", "\xC3\xA9 \xA9", "\xC3\xA9 ********"},
      {"\xC3", "\xC3\xA9\xC3", "\xC3\xA9********"},
      {"x", std::string("a\0x\0b", 5), std::string("a\0********\0b", 12)},
      {"BALDUQRINO", "Password=BALDUQRINO;", "Password=********;"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.senha + " / " + c.texto);
    const std::string mascarado = MascaraSenha(c.texto, c.senha);
    EXPECT_EQ(mascarado, c.mascarado);
    EXPECT_EQ(MascaraSenha(mascarado, c.senha), mascarado);
    if (!c.senha.empty() && EhUtf8Valido(c.senha)) {
      EXPECT_EQ(mascarado.find(c.senha), std::string::npos);
    }
    if (EhUtf8Valido(c.texto)) {
      EXPECT_TRUE(EhUtf8Valido(mascarado));
    }
  }
}

TEST(MascaraSenha, AConfiguradaValeParaOProcesso) {
  EXPECT_EQ(MascaraSenhaConfigurada("abc"), "abc");
  DefineSenhaParaMascarar("b");
  EXPECT_EQ(MascaraSenhaConfigurada("abc"), "a********c");
  DefineSenhaParaMascarar("");
  EXPECT_EQ(MascaraSenhaConfigurada("abc"), "abc");
}

}  // namespace
}  // namespace tavo
