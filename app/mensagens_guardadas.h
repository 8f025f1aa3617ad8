#pragma once

#include <string>

#include "nucleo/interface_janela.h"

namespace tavo {

// Window services for the modes that answer on the terminal themselves
// (the check, the restore): a message box only keeps its text, which the
// mode then says in its own words.
class MensagensGuardadas final : public ServicosJanela {
 public:
  void MsgBox(const std::string& texto, EstiloCaixa, const std::string&) override {
    ultima = texto;
  }
  // Nobody is there to say yes: the answer is the box's default, Não.
  bool PerguntaSimNao(const std::string& texto, const std::string&) override {
    ultima = texto;
    return false;
  }
  void DoEvents() override {}
  std::string ultima;
};

}  // namespace tavo
