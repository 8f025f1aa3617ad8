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
  void DoEvents() override {}
  std::string ultima;
};

}  // namespace tavo
