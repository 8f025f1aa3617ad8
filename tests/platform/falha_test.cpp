/*
 * Checks the two ways of running steps that can raise a Falha: ExecutaComDesvio abandons its body
 * at the first one, while ContinuaEmFalha records it and lets the next step run. Both write to the
 * ErroAtual they are given, clearing an older error when they start.
 */
#include <gtest/gtest.h>

#include "nucleo/interface_janela.h"
#include "platform/modos_falha.h"

namespace tavo {
namespace {

TEST(ModosDeFalha, DesvioAbandonaOCorpoERegistraAFalha) {
  ErroAtual erro;
  erro = Falha(5, "antiga");
  std::vector<int> passos;
  bool ok = ExecutaComDesvio(erro, [&] {
    passos.push_back(1);
    Levanta(-333, "quebrou");
    passos.push_back(2);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(passos, std::vector<int>{1});
  EXPECT_EQ(erro.Number(), -333);
  EXPECT_EQ(erro.Description(), "quebrou");
}

TEST(ModosDeFalha, DesvioSemFalhaLimpaOErroAnterior) {
  ErroAtual erro;
  erro = Falha(5, "antiga");
  EXPECT_TRUE(ExecutaComDesvio(erro, [] {}));
  EXPECT_EQ(erro.Number(), 0);
}

TEST(ModosDeFalha, ContinuaEmFalhaSegueEOErroFicaParaOChamador) {
  ErroAtual erro;
  erro = Falha(5, "antiga");
  {
    ContinuaEmFalha passo(erro);
    EXPECT_EQ(erro.Number(), 0) << "começar a operação limpa o erro";
    EXPECT_FALSE(passo([] { Levanta(13, "primeira"); }));
    EXPECT_TRUE(passo([] {}));
    EXPECT_EQ(erro.Description(), "primeira") << "um passo bem-sucedido não limpa o erro";
    EXPECT_FALSE(passo([] { Levanta(6, "segunda"); }));
  }
  // The last failure outlives passo, so the caller can still read it.
  EXPECT_EQ(erro.Number(), 6);
  EXPECT_EQ(erro.Description(), "segunda");
}

TEST(ModosDeFalha, EncerrarOProgramaAtravessaTodosOsModos) {
  // ProgramaEncerrado crosses both nested modes uncaught: depois stays false and nothing is
  // recorded as an error.
  ErroAtual erro;
  bool depois = false;
  EXPECT_THROW(
      {
        ContinuaEmFalha passo(erro);
        (void)ExecutaComDesvio(erro, [&] { passo([] { throw ProgramaEncerrado{2}; }); });
        depois = true;
      },
      ProgramaEncerrado);
  EXPECT_FALSE(depois);
  EXPECT_EQ(erro.Number(), 0);
}

}  // namespace
}  // namespace tavo
