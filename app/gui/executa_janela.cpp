#include "app/gui/executa_janela.h"

#include <QApplication>
#include <memory>

#include "app/diario_atualizacao.h"
#include "app/execucao_atualizacao.h"
#include "app/execucao_com_diario.h"
#include "app/falha_nao_tratada.h"
#include "app/gui/frm_atualiza_tavo.h"
#include "app/gui/servicos_janela_qt.h"
#include "app/tela_com_diario.h"

namespace tavo {

int ExecutaJanela() {
  ServicosJanelaQt servicosJanela;
  std::unique_ptr<ExecucaoComDiario> execucao = ExecucaoComDiario::Monta(servicosJanela, "janela");
  if (!execucao) return kStatusFalha;
  DiarioAtualizacao& diario = execucao->diario();
  Programa& programa = execucao->programa();

  bool iniciou = false;
  FrmAtualizaTavo janela(programa, [&](Programa& p, TelaAtualizacao& tela) {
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
