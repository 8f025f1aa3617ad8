#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "nucleo/andamento.h"

namespace tavo {

// The unattended mode's display of how far the long work has come: one
// line on standard error beside the progress texts. On a terminal it is
// rewritten in place ("\r") at most ten times a second and makes way for
// every whole line written through it (a progress text, a message box),
// so that what stays on the screen is those lines alone; elsewhere (a file,
// a pipe) it is a line of its own, indented, written at most once a second
// and only once the work has taken a second, so that short work adds
// nothing to a log.
class LinhaDeAndamento final : public Andamento {
 public:
  // Whether `saida` is a terminal is asked of it.
  explicit LinhaDeAndamento(std::FILE* saida = stderr);
  LinhaDeAndamento(std::FILE* saida, bool terminal);
  ~LinhaDeAndamento() override;

  void Informa(MedidaAndamento medida, uint64_t feitos, uint64_t total) override;
  void Termina() override;

  // Writes `linha` and a line end, the amount out of its way first.
  void EscreveLinha(const std::string& linha);

  // How long the amount waits between two writes.
  static constexpr std::chrono::milliseconds kIntervaloTerminal{100};
  static constexpr std::chrono::milliseconds kIntervaloArquivo{1000};

 private:
  using Relogio = std::chrono::steady_clock;
  void ApagaNoTerminal();

  std::mutex mutex_;
  std::FILE* saida_;
  const bool terminal_;
  // When the current work began to be told, and when its amount was last
  // written; both unset between two works.
  Relogio::time_point inicio_{};
  Relogio::time_point ultima_{};
  bool emCurso_ = false;
  bool escrita_ = false;
  // The amount now standing on the terminal's last line.
  bool naTela_ = false;
  std::string ultimoTexto_;
};

}  // namespace tavo
