#include "app/gui/executa_janela.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <string>

#include "app/gui/frm_atualiza_tavo.h"
#include "app/gui/servicos_janela_qt.h"
#include "app/servicos_reais.h"
#include "platform/falha.h"

namespace tavo {

int ExecutaJanela() {
  ServicosJanelaQt servicosJanela;
  ServicosJanela& mensagens = servicosJanela;

  // Settings that cannot be read end the start-up like any of its failures.
  std::unique_ptr<ServicosReais> servicos;
  try {
    servicos = MontaServicosReais();
  } catch (const Falha& falha) {
    mensagens.MsgBox("Ocorreu um erro: " + falha.descricao(), estilo::Critico);
    return 2;
  } catch (const std::exception& e) {
    mensagens.MsgBox(std::string("Ocorreu um erro: ") + e.what(), estilo::Critico);
    return 2;
  }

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
