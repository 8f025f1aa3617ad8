#pragma once

#include <QWidget>
#include <string>

#include "nucleo/interface_janela.h"

namespace tavo {

// A widget handed over as a generic object. Its one property, the native
// window handle, is named "hWnd" in any letter case and read at call time.
class ObjetoJanelaQt final : public ObjetoGenerico {
 public:
  explicit ObjetoJanelaQt(QWidget& widget) : widget_(widget) {}
  Valor Propriedade(const std::string& nome) const override;

 private:
  QWidget& widget_;
};

}  // namespace tavo
