#pragma once

#include <QProgressBar>
#include <QString>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "nucleo/andamento.h"

namespace tavo {

// The window's display of how far the long work has come: a bar beside
// the progress box's caption, with the amount written on it. It shows
// while an amount stands and hides when the work it belongs to is over.
// Told on the window's thread, it changes at once (the window shows it at
// the next yield); told on another, it changes at the next yield.
class AndamentoQt final : public Andamento {
 public:
  explicit AndamentoQt(QProgressBar& barra);

  void Informa(MedidaAndamento medida, uint64_t feitos, uint64_t total) override;
  void Termina() override;

  // How long the text on the bar waits between two changes while the
  // share done stays the same.
  static constexpr std::chrono::milliseconds kIntervaloTexto{100};

 private:
  struct Estado {
    bool ativo = false;
    MedidaAndamento medida = MedidaAndamento::Bytes;
    uint64_t feitos = 0;
    uint64_t total = 0;
  };

  // Called where the bar lives: shows what was last told.
  void Mostra();
  // Shows it now on the bar's thread, or has it shown there.
  void Atualiza();

  QProgressBar& barra_;
  std::mutex mutex_;
  Estado estado_;
  bool aCaminho_ = false;  // an update is queued for the bar's thread
  // What the bar shows now; touched on the bar's thread only.
  bool ativoMostrado_ = false;
  int milesimosMostrados_ = -2;
  QString textoMostrado_;
  std::chrono::steady_clock::time_point textoDesde_{};
};

}  // namespace tavo
