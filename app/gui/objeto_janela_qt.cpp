#include "app/gui/objeto_janela_qt.h"

#include <cstdint>

#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {

Valor ObjetoJanelaQt::Propriedade(const std::string& nome) const {
  if (!IgualSemCaixa(nome, "hWnd"))
    Levanta(numero::PropriedadeInexistente,
            "O objeto não oferece suporte para esta propriedade ou método: " + nome);
  // Asking for the handle gives the widget a native window of its own.
  return Valor{static_cast<int64_t>(widget_.winId())};
}

}  // namespace tavo
