#include "app/gui/executa_janela.h"

#include <QApplication>
#include <memory>

#include "app/confirma_inicio.h"
#include "app/diario_atualizacao.h"
#include "app/execucao_atualizacao.h"
#include "app/execucao_com_diario.h"
#include "app/falha_nao_tratada.h"
#include "app/gui/frm_atualiza_tavo.h"
#include "app/gui/servicos_janela_qt.h"
#include "app/tela_com_diario.h"
#include "app/verificacao.h"

namespace tavo {
namespace {

// The check does not yield (a click meanwhile would start a second one):
// the progress box says so, painted at once, and is given back after.
ResultadoVerificacao VerificaNaJanela(TelaAtualizacao& tela) {
  CaixaTexto& andamento = tela.txtAndamento();
  const std::string antes = andamento.Texto();
  andamento.DefineTexto("Aguarde! Verificando o pacote e o banco de dados...");
  if (auto* janela = dynamic_cast<QWidget*>(&tela)) janela->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ResultadoVerificacao resultado = VerificaAtualizacao();
  QApplication::restoreOverrideCursor();
  andamento.DefineTexto(antes);
  if (auto* janela = dynamic_cast<QWidget*>(&tela)) janela->repaint();
  return resultado;
}

}  // namespace

int ExecutaJanela() {
  ServicosJanelaQt servicosJanela;
  std::unique_ptr<ExecucaoComDiario> execucao = ExecucaoComDiario::Monta(servicosJanela, "janela");
  if (!execucao) return kStatusFalha;
  DiarioAtualizacao& diario = execucao->diario();
  Programa& programa = execucao->programa();

  bool iniciou = false;
  FrmAtualizaTavo janela(programa, [&](Programa& p, TelaAtualizacao& tela) {
    // The check first, as `--verificar` makes it: it reads and changes
    // nothing; an answer Não leaves the window as it was, Iniciar enabled.
    if (!ConfirmaInicio(p.janela, VerificaNaJanela(tela))) return;
    iniciou = true;
    TelaComDiario telaComDiario(tela, diario);
    ExecutaCliqueIniciar(p, telaComDiario);
  });
  servicosJanela.DefineJanela(&janela);

  if (!janela.Carrega()) {
    RegistraFim(diario, janela.status());
    return janela.status();
  }
  diario.Registra("pacote", janela.lblTituloVersao().Texto());

  // Leave the event loop the moment the program is over, before any event
  // still queued can run.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&janela, &FrmAtualizaTavo::encerrado, qApp,
                   [](int status) { QCoreApplication::exit(status); });
  janela.MostraCentralizada();
  QApplication::exec();
  RegistraFim(diario, janela.status(),
              iniciou ? nullptr : "janela fechada sem iniciar a atualização");
  return janela.status();
}

}  // namespace tavo
