#pragma once

#include "nucleo/andamento.h"
#include "nucleo/interface_janela.h"

namespace tavo {

// A text box the update run moves, resizes and shows. Positions and sizes
// are in twips.
class CaixaTextoMovel : public CaixaTexto {
 public:
  virtual void DefineTop(int twips) = 0;
  virtual void DefineLeft(int twips) = 0;
  virtual void DefineWidth(int twips) = 0;
  virtual void DefineHeight(int twips) = 0;
  virtual void DefineVisible(bool visivel) = 0;
};

// The window as the update run sees it. The real window and the unattended
// mode each provide one, so both run the very same steps.
class TelaAtualizacao {
 public:
  virtual ~TelaAtualizacao() = default;
  virtual CaixaTexto& txtAndamento() = 0;
  virtual CaixaTextoMovel& txtMensagem() = 0;
  virtual void DesabilitaIniciar() = 0;
  // The window frmAtualizaTavo (property "hWnd") and the hidden text box
  // txtZip (property "Hwnd"), handed to the compression kit.
  virtual ObjetoGenerico& frmAtualizaTavo() = 0;
  virtual ObjetoGenerico& txtZip() = 0;
  // How far the long work has come, shown beside txtAndamento's text; a
  // face without such a display shows nothing.
  virtual Andamento& andamento() { return AndamentoNulo(); }
};

}  // namespace tavo
