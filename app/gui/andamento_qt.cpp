#include "app/gui/andamento_qt.h"

#include <QMetaObject>
#include <QThread>

#include "app/mascara_senha.h"
#include "app/texto_andamento.h"

namespace tavo {

AndamentoQt::AndamentoQt(QProgressBar& barra) : barra_(barra) {}

void AndamentoQt::Informa(MedidaAndamento medida, uint64_t feitos, uint64_t total) {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    estado_ = Estado{true, medida, feitos, total};
  }
  Atualiza();
}

void AndamentoQt::Termina() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    estado_.ativo = false;
  }
  Atualiza();
}

void AndamentoQt::Atualiza() {
  if (QThread::currentThread() == barra_.thread()) {
    Mostra();
    return;
  }
  {
    std::lock_guard<std::mutex> trava(mutex_);
    if (aCaminho_) return;
    aCaminho_ = true;
  }
  QMetaObject::invokeMethod(
      &barra_,
      [this] {
        {
          std::lock_guard<std::mutex> trava(mutex_);
          aCaminho_ = false;
        }
        Mostra();
      },
      Qt::QueuedConnection);
}

void AndamentoQt::Mostra() {
  Estado e;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    e = estado_;
  }
  if (!e.ativo) {
    if (ativoMostrado_) barra_.hide();
    ativoMostrado_ = false;
    milesimosMostrados_ = -2;
    return;
  }
  const int milesimos = MilesimosDoAndamento(e.medida, e.feitos, e.total);
  const auto agora = std::chrono::steady_clock::now();
  // The share done always shows; the text alone changes at a reading pace.
  if (ativoMostrado_ && milesimos == milesimosMostrados_ && agora - textoDesde_ < kIntervaloTexto)
    return;
  const QString texto = QString::fromStdString(
      MascaraSenhaConfigurada(TextoDoAndamento(e.medida, e.feitos, e.total)));
  if (milesimos != milesimosMostrados_) {
    if (milesimos < 0) {
      // No total yet: the bar says that work goes on, the count is on it.
      barra_.setRange(0, 0);
    } else {
      barra_.setRange(0, 1000);
      barra_.setValue(milesimos);
    }
    milesimosMostrados_ = milesimos;
  }
  if (texto != textoMostrado_) {
    // The bar's format reads "%p", "%v" and "%m"; an amount's "%" is
    // always followed by ")", which it leaves as it is.
    barra_.setFormat(texto);
    barra_.setToolTip(texto);
    textoMostrado_ = texto;
    textoDesde_ = agora;
  }
  if (!ativoMostrado_) barra_.show();
  ativoMostrado_ = true;
}

}  // namespace tavo
