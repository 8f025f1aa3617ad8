/*
 * Checks the Brazilian text forms of dates and times, their parsing back, and a system clock that
 * an environment variable can shift. Tests that depend on the zone set TZ to a fixed UTC-3, call
 * tzset and put the earlier value back at the end, because the environment belongs to the whole
 * process. Bad text must throw a Falha, and both its number and its message are compared.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/falha.h"
#include "platform/relogio.h"

namespace tavo {
namespace {

TEST(Relogio, FormasBrasileirasComZeros) {
  DataHora dh;
  dh.ano = 2005;
  dh.mes = 3;
  dh.dia = 7;
  dh.hora = 0;
  dh.minuto = 5;
  dh.segundo = 9;
  EXPECT_EQ(TextoData(dh), "07/03/2005");
  EXPECT_EQ(TextoHora(dh), "00:05:09");
}

TEST(Relogio, HoraLocalNoFusoDoSistema) {
  const char* antes = getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards antes
  // serves as a null test and is not read through.
  std::string guardado = antes ? antes : "";
  setenv("TZ", "<-03>3", 1);  // UTC-3 all year, as Brasília now
  tzset();
  // 2024-02-29 03:04:05 UTC is 00:04:05 in São Paulo (UTC-3).
  DataHora dh = HoraLocal(1709175845);
  EXPECT_EQ(TextoData(dh), "29/02/2024");
  EXPECT_EQ(TextoHora(dh), "00:04:05");
  EXPECT_TRUE(dh.temHora);
  if (antes)
    setenv("TZ", guardado.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library has to reread TZ after the change, or later local times could stay at UTC-3.
  tzset();

  const std::time_t primeiro = std::time(nullptr);
  RelogioDoSistema relogio;
  const std::time_t lido = relogio.Agora();
  // Between two readings of the system clock, however long this machine
  // took in between.
  EXPECT_LE(primeiro, lido);
  EXPECT_LE(lido, std::time(nullptr));
}

// Restores an environment variable when the test ends.
class VariavelDeAmbiente {
 public:
  // Keeps the name as a bare pointer, so the text passed in must outlive the object.
  VariavelDeAmbiente(const char* nome, const char* valor) : nome_(nome) {
    const char* antes = getenv(nome);
    if (antes) antes_ = antes;
    tinha_ = antes != nullptr;
    setenv(nome, valor, 1);
  }
  // A variable that was unset is removed again instead of being left empty; tinha_ tells the two
  // states apart.
  ~VariavelDeAmbiente() {
    if (tinha_)
      setenv(nome_, antes_.c_str(), 1);
    else
      unsetenv(nome_);
  }

 private:
  const char* nome_;
  std::string antes_;
  bool tinha_ = false;
};

TEST(Relogio, VariavelDeAmbienteDesviaORelogioDoSistema) {
  const char* antes = getenv("TZ");
  std::string guardado = antes ? antes : "";
  // The variable's text is taken as local time, so the zone must be fixed for the number below to
  // hold: 10:00:00 at UTC-3 is 13:00:00 UTC, which is 1196946000.
  setenv("TZ", "<-03>3", 1);
  tzset();
  {
    VariavelDeAmbiente agora(kVariavelAgora, "2007-12-06 10:00:00");
    // Read before the clock is built, so the time measured from here covers at least all that the
    // clock itself has run.
    const std::time_t criado = std::time(nullptr);
    RelogioDoSistema relogio;
    const DataHora dh = HoraLocal(relogio.Agora());
    EXPECT_EQ(TextoData(dh), "06/12/2007");
    // Seconds are left out because some may pass between building the clock and reading it.
    EXPECT_EQ(TextoHora(dh).substr(0, 5), "10:00");
    // It runs on from there with the system clock: no more than the
    // system clock ran since (a second more for where in its second it
    // was read), however long that was.
    EXPECT_GE(relogio.Agora(), 1196946000);
    EXPECT_LE(relogio.Agora() - 1196946000, std::time(nullptr) - criado + 1);
  }
  {
    // An empty value counts as no value: the clock follows the system time and does not fail.
    VariavelDeAmbiente vazia(kVariavelAgora, "");
    const std::time_t antes = std::time(nullptr);
    RelogioDoSistema relogio;
    const std::time_t lido = relogio.Agora();
    EXPECT_LE(antes, lido);
    EXPECT_LE(lido, std::time(nullptr));
  }
  // 1969-12-31 23:59:59 at UTC-3 is 02:59:59 UTC on 1970-01-01, a positive time, so its refusal
  // cannot rest on the sign of the converted number.
  for (const char* ruim : {"06/12/2007 10:00:00", "2007-12-06", "2007-12-06 10:00",
                           "2007-02-30 10:00:00", "2007-12-06 24:00:00", "2007-12-06  10:00:00",
                           "2007-12-06 10:00:00 ", "1969-12-31 23:59:59", "amanhã"}) {
    VariavelDeAmbiente agora(kVariavelAgora, ruim);
    try {
      // The constructor alone must throw; Agora is not called here.
      RelogioDoSistema relogio;
      ADD_FAILURE() << ruim;
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), numero::TiposIncompativeis) << ruim;
      EXPECT_EQ(f.descricao(), std::string("Tipos incompatíveis: ATUALIZATAVO_AGORA='") + ruim +
                                   "' não é uma data e hora (AAAA-MM-DD hh:mm:ss)");
    }
  }
  if (antes)
    setenv("TZ", guardado.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Relogio, LeDataEHoraDeVolta) {
  struct Caso {
    const char* texto;
    int ano, mes, dia, hora, minuto, segundo;
    // Tells a missing time from a written midnight: 07/03/2005 gives zeros and false, 1/1/2000
    // 0:0:0 gives zeros and true.
    bool temHora;
  } casos[] = {
      {"07/03/2005", 2005, 3, 7, 0, 0, 0, false},
      {"7/3/2005", 2005, 3, 7, 0, 0, 0, false},
      {"  29/02/2024  ", 2024, 2, 29, 0, 0, 0, false},
      {"31/12/1999 23:59:59", 1999, 12, 31, 23, 59, 59, true},
      {"01/01/2000 00:30:15", 2000, 1, 1, 0, 30, 15, true},
      {"1/1/2000 0:0:0", 2000, 1, 1, 0, 0, 0, true},
      {"29/02/2000  9:08:07", 2000, 2, 29, 9, 8, 7, true},
  };
  for (const auto& c : casos) {
    DataHora dh = LeDataHora(c.texto);
    EXPECT_EQ(dh.ano, c.ano) << c.texto;
    EXPECT_EQ(dh.mes, c.mes) << c.texto;
    EXPECT_EQ(dh.dia, c.dia) << c.texto;
    EXPECT_EQ(dh.hora, c.hora) << c.texto;
    EXPECT_EQ(dh.minuto, c.minuto) << c.texto;
    EXPECT_EQ(dh.segundo, c.segundo) << c.texto;
    EXPECT_EQ(dh.temHora, c.temHora) << c.texto;
  }
  DataHora dh = LeDataHora("05/06/2007 08:09:10");
  EXPECT_EQ(TextoData(dh) + " " + TextoHora(dh), "05/06/2007 08:09:10");
}

TEST(Relogio, TextoQueNaoEhDataFalhaCom13) {
  // Day and month may have one digit but not three, and the year needs four. 1900 is no leap year,
  // being divisible by 100 and not by 400, while 29/02/2000 is accepted above.
  const char* ruins[] = {"",
                         "   ",
                         "abc",
                         "2005-03-07",
                         "07/03/05",
                         "07/03/20055",
                         "007/03/2005",
                         "32/01/2005",
                         "29/02/2023",
                         "29/02/1900",
                         "31/04/2005",
                         "00/01/2005",
                         "01/13/2005",
                         "01/00/2005",
                         "01/01/0000",
                         "01/01/2005 24:00:00",
                         "01/01/2005 10:60:00",
                         "01/01/2005 10:00:60",
                         "01/01/2005 10:00",
                         "01/01/2005 10:00:00 x",
                         "01/01/2005x",
                         "01/01/200510:00:00",
                         "+1/01/2005",
                         "01/01/2005 -1:00:00",
                         "01/01/2005 10:00:000"};
  for (const char* t : ruins) {
    try {
      LeDataHora(t);
      ADD_FAILURE() << t;
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), numero::TiposIncompativeis) << t;
      EXPECT_EQ(f.descricao(), std::string("Tipos incompatíveis: '") + t + "' não é uma data");
    }
  }
}

}  // namespace
}  // namespace tavo
