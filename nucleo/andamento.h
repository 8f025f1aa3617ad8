#pragma once

#include <cstdint>

namespace tavo {

// What an amount of long work counts.
enum class MedidaAndamento {
  Bytes,     // of the database, backed up or restored
  Arquivos,  // web files copied
  Versoes,   // the pending version whose script runs now
};

// How far the long work has come, shown beside the progress text (which
// stays exactly as the run writes it): the window's bar, the unattended
// mode's line on standard error. What is told here never goes to the
// journal.
//
// Any thread may tell it (a copy on several threads, a worker that polls);
// a display shows it on its own thread, at the latest when the run yields
// next. Telling costs little, however often: a display shows at its own
// pace. Every call has a no-op default, so a run without a display (a test,
// the check) passes the one AndamentoNulo gives.
class Andamento {
 public:
  virtual ~Andamento() = default;

  // `feitos` of `total` done; a total of 0 means not known (yet). For
  // versions, `feitos` is the one running now, counted from 1.
  virtual void Informa(MedidaAndamento /*medida*/, uint64_t /*feitos*/, uint64_t /*total*/) {}

  // The long work the last amount belonged to is over: the amount goes
  // away until the next one.
  virtual void Termina() {}

  void Bytes(uint64_t feitos, uint64_t total) { Informa(MedidaAndamento::Bytes, feitos, total); }
  void Arquivos(uint64_t feitos, uint64_t total) {
    Informa(MedidaAndamento::Arquivos, feitos, total);
  }
  void Versao(uint64_t atual, uint64_t total) { Informa(MedidaAndamento::Versoes, atual, total); }
};

// The display that shows nothing.
inline Andamento& AndamentoNulo() {
  static Andamento nulo;
  return nulo;
}

}  // namespace tavo
