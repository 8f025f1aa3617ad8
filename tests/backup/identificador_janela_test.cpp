/*
 * Checks how LeIdentificadorJanela turns an object's property into a 32-bit window handle. Valor1
 * hands it a chosen value; one table lists the values that convert, the other those that raise a
 * Falha, compared by its number.
 */
#include "backup/identificador_janela.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/falha.h"
#include "tests/support/falha_de.h"

namespace tavo {
namespace {

class Valor1 : public ObjetoGenerico {
 public:
  explicit Valor1(Valor v) : v_(std::move(v)) {}
  Valor Propriedade(const std::string& nome) const override {
    // The comparison is case-sensitive, so "hWnd" raises PropriedadeInexistente even though the
    // object holds a usable value.
    if (nome != "Hwnd") Levanta(numero::PropriedadeInexistente, "sem " + nome);
    return v_;
  }

 private:
  Valor v_;
};

// Both ends of the 32-bit range must pass. Halves go to the even neighbour, 2.5 to 2 but 3.5 to 4,
// and text may have blanks around the number.
TEST(LeIdentificadorJanela, ConverteParaInteiroDe32Bits) {
  const struct {
    Valor valor;
    int32_t esperado;
  } casos[] = {
      {int64_t{77}, 77},
      {int64_t{-1}, -1},
      {int64_t{2147483647}, 2147483647},
      {int64_t{-2147483648LL}, std::numeric_limits<int32_t>::min()},
      {2.5, 2},
      {3.5, 4},
      {std::string(" 123 "), 123},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(TextoParaConcatenar(caso.valor));
    EXPECT_EQ(LeIdentificadorJanela(Valor1(caso.valor), "Hwnd"), caso.esperado);
  }
}

// 2147483648 and -2147483649 lie one past each end. 4294967296 would become 0 if merely cut to 32
// bits, so it must overflow instead.
TEST(LeIdentificadorJanela, ValorQueNaoServeFalhaComONumeroDoMotivo) {
  const struct {
    Valor valor;
    const char* propriedade;
    int32_t numero;
  } casos[] = {
      {int64_t{2147483648LL}, "Hwnd", numero::Estouro},
      {int64_t{-2147483649LL}, "Hwnd", numero::Estouro},
      {int64_t{1} << 40, "Hwnd", numero::Estouro},
      {3e9, "Hwnd", numero::Estouro},
      {std::string("4294967296"), "Hwnd", numero::Estouro},
      {std::string("janela"), "Hwnd", numero::TiposIncompativeis},
      {Valor{}, "Hwnd", numero::UsoInvalidoDeNull},
      {int64_t{1}, "hWnd", numero::PropriedadeInexistente},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(TextoParaConcatenar(caso.valor));
    {
      const Falha falha =
          teste::FalhaDe([&] { LeIdentificadorJanela(Valor1(caso.valor), caso.propriedade); });
      EXPECT_EQ(falha.numero(), caso.numero);
    }
  }
}

}  // namespace
}  // namespace tavo
