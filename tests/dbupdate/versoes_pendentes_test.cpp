#include "dbupdate/versoes_pendentes.h"

#include <gtest/gtest.h>

#include "platform/falha.h"
#include "tests/support/falha_de.h"

namespace tavo {
namespace {

using teste::FalhaDe;

// What a label's number is, for the sequence, the check and the version's
// record alike: component 1 as a 16-bit whole number, blanks around it
// allowed; otherwise the failure the sequence stops at.
TEST(NumeroDaVersao, OQueCadaRotuloDa) {
  const struct {
    const char* rotulo;
    int16_t numero;
  } numeros[] = {
      {"2005.12.x", 12}, {"2005.3", 3},         {"2005. 7 .x", 7},       {"2005.-2.x", -2},
      {"2005.+4", 4},    {"2005.32767", 32767}, {"2005.-32768", -32768}, {".5", 5},
  };
  for (const auto& c : numeros) EXPECT_EQ(NumeroDaVersao(c.rotulo), c.numero) << c.rotulo;

  const struct {
    const char* rotulo;
    int32_t falha;
  } falhas[] = {
      {"2005", numero::IndiceForaDoIntervalo},  {"", numero::IndiceForaDoIntervalo},
      {"2005..x", numero::TiposIncompativeis},  {"2005.a.x", numero::TiposIncompativeis},
      {"2005.1e2", numero::TiposIncompativeis}, {"2005.0x10", numero::TiposIncompativeis},
      {"2005.\t3", numero::TiposIncompativeis},  // only blanks are removed
      {"2005.-", numero::TiposIncompativeis},   {"2005.32768", numero::Estouro},
      {"2005.-32769", numero::Estouro},
  };
  for (const auto& c : falhas)
    EXPECT_EQ(FalhaDe([&] { NumeroDaVersao(c.rotulo); }).numero(), c.falha) << c.rotulo;
}

}  // namespace
}  // namespace tavo
