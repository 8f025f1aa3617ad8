#include "app/gui/executa_janela.h"

#include <QApplication>
#include <memory>

#include "app/gui/frm_atualiza_tavo.h"
#include "app/gui/servicos_janela_qt.h"
#include "app/servicos_reais.h"

namespace tavo {

int ExecutaJanela() {
  ServicosJanelaQt servicosJanela;
  std::unique_ptr<ServicosReais> servicos = MontaServicosReaisOuAvisa(servicosJanela);
  if (!servicos) return 2;

  Programa programa = servicos->NovoPrograma(servicosJanela);
  FrmAtualizaTavo janela(programa);
  servicosJanela.DefineJanela(&janela);

  if (!janela.Carrega()) return janela.status();

  // Leave the event loop the moment the program is over, before any event
  // still queued can run.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&janela, &FrmAtualizaTavo::encerrado, qApp,
                   [](int status) { QCoreApplication::exit(status); });
  janela.MostraCentralizada();
  QApplication::exec();
  return janela.status();
}

}  // namespace tavo
