/*
 * Turns message boxes, questions and progress texts into masked lines on a LinhaDeAndamento, so a
 * run without a window goes on without waiting for anyone.
 */
#include "app/tela_terminal.h"

#include "app/mascara_senha.h"

namespace tavo {

void ServicosTerminal::MsgBox(const std::string& texto, EstiloCaixa /*estilo*/,
                              const std::string& titulo) {
  saida_.EscreveLinha(MascaraSenhaConfigurada(titulo) + ": " + MascaraSenhaConfigurada(texto));
}

bool ServicosTerminal::PerguntaSimNao(const std::string& texto, const std::string& titulo) {
  saida_.EscreveLinha(MascaraSenhaConfigurada(titulo) + ": " + MascaraSenhaConfigurada(texto) +
                      " Não");
  return false;
}

TelaTerminal::TelaTerminal(LinhaDeAndamento& progresso)
    : progresso_(progresso), andamento_(progresso) {}

void TelaTerminal::TextoDeAndamento::DefineTexto(const std::string& texto) {
  // Kept before the empty test, so Texto() follows a clearing too; masking touches the printed
  // line alone.
  texto_ = texto;
  // Clearing the progress box has nothing to say on a terminal.
  if (texto.empty()) return;
  saida_.EscreveLinha(MascaraSenhaConfigurada(texto));
}

}  // namespace tavo
