/*
 * Checks the small text, conversion and value functions, mostly by tables of input and expected
 * result. They keep no state between calls that a test has to prepare, and bad input is expected
 * to surface as a Falha.
 */
#include <gtest/gtest.h>

#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"
#include "platform/valor.h"

namespace tavo {
namespace {

TEST(TiraBarraFinal, TabelaDeCasos) {
  struct Caso {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"c:\\a\\", "c:\\a"}, {"c:\\a/", "c:\\a"}, {"c:\\a\\\\", "c:\\a\\"},
      {"\\", ""},           {"/", ""},           {"", ""},
      {"c:\\a", "c:\\a"},   {"C:\\", "C:"},      {"a\\ ", "a\\ "},
  };
  for (const auto& c : casos) EXPECT_EQ(TiraBarraFinal(c.entrada), c.saida) << c.entrada;
}

TEST(Texto, CaixaCobreAsciiELatin1MasNaoVezesEDividido) {
  // ÿ and ß stay because neither has a single capital in Latin-1; × and ÷ lie among the letters'
  // codes without being letters.
  EXPECT_EQ(UCase("versão ção ÿ ß × ÷ àþ"), "VERSÃO ÇÃO ÿ ß × ÷ ÀÞ");
  EXPECT_EQ(LCase("VERSÃO Ç × ÷ ÀÞ"), "versão ç × ÷ àþ");
  EXPECT_TRUE(IgualSemCaixa("c:\\Temp_Atualiza_Tavo", "C:\\TEMP_ATUALIZA_TAVO"));
  EXPECT_FALSE(IgualSemCaixa("c:\\temp", "c:\\temp2"));
}

TEST(Texto, TrimSoTiraEspacos) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("    "), "");
}

TEST(Texto, SplitEComponentes) {
  EXPECT_EQ(Split("2005.3.x", '.'), (std::vector<std::string>{"2005", "3", "x"}));
  EXPECT_EQ(Split("2005", '.'), (std::vector<std::string>{"2005"}));
  // Empty text gives one empty part, not an empty list.
  EXPECT_EQ(Split("", '.'), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("a..", '.'), (std::vector<std::string>{"a", "", ""}));
  try {
    Componente(Split("2005", '.'), 1);
    FAIL();
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), numero::IndiceForaDoIntervalo);
  }
  EXPECT_EQ(Replace("a\\b\\a\\b", "a\\", ""), "b\\b");
}

TEST(Conversao, CInt16) {
  struct Caso {
    const char* texto;
    int esperado;  // or the failure number, negated below
    // Zero means the conversion succeeds; otherwise 6 is expected for a number out of range and 13
    // for text that is no number.
    int falha;
  } casos[] = {
      {"3", 3, 0},
      {" 12 ", 12, 0},
      {"-32768", -32768, 0},
      {"32767", 32767, 0},
      {"32768", 0, 6},
      {"-32769", 0, 6},
      {"99999999999999", 0, 6},
      {"", 0, 13},
      {"x", 0, 13},
      {"3x", 0, 13},
      {"+", 0, 13},
  };
  for (const auto& c : casos) {
    if (c.falha == 0) {
      EXPECT_EQ(CInt16(c.texto), c.esperado) << c.texto;
    } else {
      try {
        CInt16(c.texto);
        ADD_FAILURE() << c.texto;
      } catch (const Falha& f) {
        EXPECT_EQ(f.numero(), c.falha) << c.texto;
      }
    }
  }
  EXPECT_THROW(SomaInt16(32767, 1), Falha);
}

TEST(Valor, FormasDeTexto) {
  // An empty Valor joins as empty text, but ComoTexto refuses it.
  EXPECT_EQ(TextoParaConcatenar(Valor{}), "");
  EXPECT_EQ(TextoParaConcatenar(Valor{int64_t{17}}), "17");
  EXPECT_EQ(TextoParaConcatenar(Valor{std::string("ab")}), "ab");
  EXPECT_THROW(ComoTexto(Valor{}), Falha);
  EXPECT_EQ(ComoNumero(Valor{std::string("3")}), 3.0);
}

}  // namespace
}  // namespace tavo
