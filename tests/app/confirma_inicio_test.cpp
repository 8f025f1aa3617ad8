/*
 * Puts a table of check results through ConfirmaInicio, with a recording window that gives a
 * preset answer, and compares the return value, the number of questions and the wording. The
 * window is made anew for each row, so what it recorded belongs to that row alone.
 */
#include "app/confirma_inicio.h"

#include <gtest/gtest.h>

#include "tests/support/janela_de_teste.h"

namespace tavo {
namespace {

// In the rows without a question resposta is false while inicia is true, so a ConfirmaInicio that
// asked anyway would take the no and return the wrong value.
struct Caso {
  const char* nome;
  ResultadoVerificacao verificacao;
  bool resposta;  // what the operator answers, when asked
  bool pergunta;  // whether a question is asked
  bool inicia;    // what ConfirmaInicio returns
};

TEST(ConfirmaInicio, PerguntaSoQuandoAlgoImpediriaENaoEOPadrao) {
  const Achado ok{TipoAchado::Ok, "Versão instalada: 2005.1.x."};
  const Achado aviso{TipoAchado::Aviso, "Script 2005.2.txt: linha 3 vem depois do último GO"};
  const Achado impede{TipoAchado::Impede,
                      "Versão pendente 2005.2: o script 2005.2.txt não foi "
                      "encontrado; a atualização pararia nesta versão."};
  const Achado erro{TipoAchado::Erro, "O banco de dados não foi encontrado."};
  const Caso casos[] = {
      {"tudo certo", {{ok}, 0}, false, false, true},
      {"aviso não pergunta", {{ok, aviso}, 0}, false, false, true},
      {"impede e Não", {{ok, impede, aviso}, 1}, false, true, false},
      {"impede e Sim", {{ok, impede}, 1}, true, true, true},
      {"não verificou e Não", {{erro}, 2}, false, true, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::JanelaDeTeste janela;
    janela.respostaSimNao = c.resposta;
    EXPECT_EQ(ConfirmaInicio(janela, c.verificacao), c.inicia);
    // ASSERT and not EXPECT, because perguntas[0] is read below and has to exist.
    ASSERT_EQ(janela.perguntas.size(), c.pergunta ? 1u : 0u);
    EXPECT_TRUE(janela.mensagens.empty());
    if (!c.pergunta) continue;
    const std::string& texto = janela.perguntas[0].texto;
    EXPECT_EQ(janela.perguntas[0].titulo, "AtualizaTavo");
    // What would stop the update, each as the check prints it; nothing else.
    for (const Achado& a : c.verificacao.achados) {
      // In "impede e Não" the same result also holds an Aviso, whose line must be absent from the
      // question.
      const bool mostra = a.tipo == TipoAchado::Impede || a.tipo == TipoAchado::Erro;
      EXPECT_EQ(texto.find(LinhaDoAchado(a)) != std::string::npos, mostra) << texto;
    }
    EXPECT_TRUE(texto.ends_with("\n\nDeseja atualizar assim mesmo?")) << texto;
  }
}

}  // namespace
}  // namespace tavo
