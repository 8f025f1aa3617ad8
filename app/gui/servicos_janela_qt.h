#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "nucleo/interface_janela.h"

namespace tavo {

// Message boxes, yielding and the end of the program for the real window.
class ServicosJanelaQt final : public ServicosJanela {
 public:
  // The window the boxes belong to once it is on the screen.
  void DefineJanela(QWidget* janela) { janela_ = janela; }

  void MsgBox(const std::string& texto, EstiloCaixa estilo, const std::string& titulo) override;
  bool PerguntaSimNao(const std::string& texto, const std::string& titulo) override;
  void DoEvents() override;

 protected:
  // The window disappears before anything else can happen to it.
  void AoEncerrar(int status) override;

 private:
  QPointer<QWidget> janela_;
};

}  // namespace tavo
