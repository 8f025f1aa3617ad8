/*
 * Runs the task on a second thread that leaves its end and any exception in a shared Desfecho,
 * while the calling thread alternates window events with timed waits on it.
 */
#include "app/espera_em_fundo.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tavo {
namespace {

// What the task's thread hands back: that it ended, and what it threw.
struct Desfecho {
  std::mutex mutex;
  std::condition_variable terminou;
  bool pronto = false;
  std::exception_ptr falha;
};

// Joins the task's thread however this thread leaves.
class Juncao {
 public:
  explicit Juncao(std::thread& linha) : linha_(linha) {}
  ~Juncao() {
    if (linha_.joinable()) linha_.join();
  }

 private:
  std::thread& linha_;
};

}  // namespace

void EsperaEmFundo(ServicosJanela& janela, const std::function<void()>& tarefa,
                   const std::function<void()>& aCadaVolta, std::chrono::milliseconds intervalo) {
  Desfecho desfecho;
  std::thread linha([&] {
    std::exception_ptr falha;
    try {
      tarefa();
    } catch (...) {
      falha = std::current_exception();
    }
    std::lock_guard<std::mutex> trava(desfecho.mutex);
    desfecho.falha = falha;
    desfecho.pronto = true;
    desfecho.terminou.notify_all();
  });
  {
    // Declared after the thread, so a throw from DoEvents or aCadaVolta still joins it; destroying
    // a joinable std::thread would terminate the process.
    Juncao juncao(linha);
    for (;;) {
      janela.DoEvents();
      if (aCadaVolta) aCadaVolta();
      std::unique_lock<std::mutex> trava(desfecho.mutex);
      // The predicate is tested before sleeping, so an earlier notification isn't lost. With 50
      // ms, a 120 ms task gets about three rounds.
      if (desfecho.terminou.wait_for(trava, intervalo, [&] { return desfecho.pronto; })) break;
    }
  }
  // No lock needed: the join has already happened.
  if (desfecho.falha) std::rethrow_exception(desfecho.falha);
}

}  // namespace tavo
