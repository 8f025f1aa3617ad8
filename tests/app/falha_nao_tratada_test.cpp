/*
 * Checks how ExecutaAvisandoFalha runs a body and turns what it throws into a critical box and a
 * false result, with a text that depends on the phase. The exception that ends the program is no
 * failure and must pass through, and a box that itself fails must change nothing in the result.
 */
#include "app/falha_nao_tratada.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/falha.h"
#include "tests/support/janela_de_teste.h"

namespace tavo {
namespace {

using teste::JanelaDeTeste;

struct Caso {
  const char* nome;
  FaseDaFalha fase;
  std::function<void()> corpo;
  const char* caixa;  // nullptr: no box
};

TEST(FalhaNaoTratada, CadaFaseMostraSeuTextoEDevolveFalso) {
  // At the start only the description is shown; during the update the number comes first, so 61
  // appears in the title line of the text. A standard exception has no number of its own and is
  // shown as 51, an internal error.
  const Caso casos[] = {
      {"falha no início", FaseDaFalha::Inicio, [] { Levanta(53, "Arquivo não encontrado: x"); },
       "Ocorreu um erro: Arquivo não encontrado: x"},
      {"outra exceção no início", FaseDaFalha::Inicio, [] { throw std::runtime_error("quebrou"); },
       "Ocorreu um erro: quebrou"},
      {"falha na atualização", FaseDaFalha::Atualizacao, [] { Levanta(61, "Disco cheio: y"); },
       "Erro de execução '61':\r\n\r\nDisco cheio: y"},
      {"outra exceção na atualização", FaseDaFalha::Atualizacao,
       [] { throw std::runtime_error("quebrou"); },
       "Erro de execução '51':\r\n\r\nErro interno: quebrou"},
      {"nem exceção padrão", FaseDaFalha::Atualizacao, [] { throw 7; }, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    JanelaDeTeste janela;
    EXPECT_FALSE(ExecutaAvisandoFalha(janela, c.fase, c.corpo));
    // A thrown int carries no text to show, so there is no box, but the result is still false.
    if (!c.caixa) {
      EXPECT_TRUE(janela.mensagens.empty());
      continue;
    }
    ASSERT_EQ(janela.mensagens.size(), 1u);
    EXPECT_EQ(janela.mensagens[0].texto, c.caixa);
    EXPECT_EQ(janela.mensagens[0].estilo, EstiloCaixa::Critico);
    EXPECT_EQ(janela.mensagens[0].titulo, "AtualizaTavo");
  }
}

TEST(FalhaNaoTratada, SemFalhaNadaAparecerEOFimDoProgramaPassa) {
  JanelaDeTeste janela;
  bool rodou = false;
  EXPECT_TRUE(ExecutaAvisandoFalha(janela, FaseDaFalha::Inicio, [&] { rodou = true; }));
  EXPECT_TRUE(rodou);
  // Were this exception caught like the others, a normal end with status 0 would be shown to the
  // operator as an error.
  EXPECT_THROW((void)ExecutaAvisandoFalha(janela, FaseDaFalha::Atualizacao,
                                          [&] { janela.EncerraPrograma(0); }),
               ProgramaEncerrado);
  EXPECT_TRUE(janela.mensagens.empty());
}

// A box that cannot be shown must not turn the report of one failure into
// a second, unhandled one: the program ends all the same.
class JanelaQueNaoMostra final : public JanelaDeTeste {
 public:
  void MsgBox(const std::string&, EstiloCaixa, const std::string&) override {
    throw std::runtime_error("sem tela");
  }
};

TEST(FalhaNaoTratada, CaixaQueFalhaEhDeixadaDeLado) {
  JanelaQueNaoMostra janela;
  EXPECT_FALSE(
      ExecutaAvisandoFalha(janela, FaseDaFalha::Atualizacao, [] { Levanta(53, "Arquivo"); }));
}

}  // namespace
}  // namespace tavo
