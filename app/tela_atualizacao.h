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

// Where the error report's box goes when a run ends with a report, in
// twips: from the form's top-left corner over the picture, the labels and
// the progress box, 30 twips wider than the client area (6045 against 6015)
// so that its right border falls outside; the separator lines and both
// buttons below it stay visible.
struct LugarDaCaixa {
  int topo;
  int esquerda;
  int largura;
  int altura;
};
inline constexpr LugarDaCaixa kLugarDoRelatorio{0, 0, 6045, 2535};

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
