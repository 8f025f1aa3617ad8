#include "app/tela_terminal.h"

#include "app/mascara_senha.h"

namespace tavo {

void ServicosTerminal::MsgBox(const std::string& texto, EstiloCaixa /*estilo*/,
                              const std::string& titulo) {
  std::fprintf(saida_, "%s: %s\n", MascaraSenhaConfigurada(titulo).c_str(),
               MascaraSenhaConfigurada(texto).c_str());
  std::fflush(saida_);
}

bool ServicosTerminal::PerguntaSimNao(const std::string& texto, const std::string& titulo) {
  std::fprintf(saida_, "%s: %s Não\n", titulo.c_str(), texto.c_str());
  std::fflush(saida_);
  return false;
}

TelaTerminal::TelaTerminal(std::FILE* progresso) : andamento_(progresso) {}

void TelaTerminal::Andamento::DefineTexto(const std::string& texto) {
  texto_ = texto;
  // Clearing the progress box has nothing to say on a terminal.
  if (texto.empty()) return;
  std::fprintf(saida_, "%s\n", MascaraSenhaConfigurada(texto).c_str());
  std::fflush(saida_);
}

}  // namespace tavo
