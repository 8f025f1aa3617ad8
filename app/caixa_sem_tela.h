#pragma once

#include <string>

#include "nucleo/interface_janela.h"

namespace tavo {

// A text box that only keeps its text: where the operator tools run the
// start-up's reading of the package, whose banner nobody sees.
class CaixaSemTela final : public CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override { texto_ = texto; }
  std::string Texto() const override { return texto_; }

 private:
  std::string texto_;
};

}  // namespace tavo
