#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/gui/andamento_qt.h"
#include "app/gui/caixas_texto_qt.h"
#include "app/gui/objeto_janela_qt.h"
#include "app/tela_atualizacao.h"
#include "nucleo/programa.h"

class QCloseEvent;

namespace tavo {

// The updater's one window. Its controls carry the names the program gives
// them (cmdIniciar, txtAndamento, ...) as object names.
class FrmAtualizaTavo final : public QWidget, public TelaAtualizacao {
  Q_OBJECT

 public:
  // What the start button does; the update run, reported and ended as an
  // uncaught failure demands, unless a test puts something else there.
  using AcaoIniciar = std::function<void(Programa&, TelaAtualizacao&)>;

  explicit FrmAtualizaTavo(Programa& programa, AcaoIniciar acaoIniciar = {});
  ~FrmAtualizaTavo() override;

  // The load event: start-up, before the window is shown. False when it
  // ended the program; status() then says how.
  bool Carrega();
  // Shows the window at the centre of its screen.
  void MostraCentralizada();

  // The exit status so far: 0 while idle, 1 once an error report is shown,
  // or the status the program was ended with.
  int status() const { return status_; }

  CaixaTexto& lblTituloVersao() { return tituloVersao_; }

  // The window as the update run sees it.
  CaixaTexto& txtAndamento() override { return andamento_; }
  CaixaTextoMovel& txtMensagem() override { return mensagem_; }
  void DesabilitaIniciar() override;
  ObjetoGenerico& frmAtualizaTavo() override { return objetoJanela_; }
  ObjetoGenerico& txtZip() override { return objetoZip_; }
  Andamento& andamento() override { return mostradorAndamento_; }

 signals:
  // The program is over: the window was closed or the program was ended.
  // Emitted once.
  void encerrado(int status);

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  void cmdIniciar_Click();
  void Encerra(int status);

  Programa& programa_;
  AcaoIniciar acaoIniciar_;

  // Drawn elements first, so that they lie behind the boxes and buttons.
  QLabel* label3_;
  QLabel* image1_;
  QLabel* lblTituloVersao_;
  QLabel* label1_;
  QWidget* line1_;
  QWidget* line2_;
  QLineEdit* txtAndamento_;
  // How far the long work has come: a bar beside Label1's caption, behind
  // the report box once that covers the labels.
  QProgressBar* barraAndamento_;
  QPushButton* cmdIniciar_;
  QPushButton* cmdSair_;
  CaixaRelatorioQt* txtMensagem_;
  QLineEdit* txtZip_;

  RotuloQt tituloVersao_;
  CaixaLinhaQt andamento_;
  CaixaMensagemQt mensagem_;
  ObjetoJanelaQt objetoJanela_;
  ObjetoJanelaQt objetoZip_;
  AndamentoQt mostradorAndamento_;

  bool executando_ = false;
  bool encerrado_ = false;
  int status_ = kStatusSucesso;
};

}  // namespace tavo
