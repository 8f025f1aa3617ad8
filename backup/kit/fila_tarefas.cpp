/*
 * Worker threads share one queue guarded by `mutex_`: Envia wraps a callable and returns its
 * future, and Trabalha takes tasks from the front and runs them outside the lock. Para raises
 * `parando_`, wakes every thread and joins them.
 */
#include "backup/kit/fila_tarefas.h"

#include <sched.h>

#include <utility>

namespace tavo::kit {

FilaTarefas::FilaTarefas(unsigned linhas) {
  if (linhas == 0) linhas = 1;
  try {
    linhas_.reserve(linhas);
    for (unsigned i = 0; i < linhas; ++i) linhas_.emplace_back([this] { Trabalha(); });
  } catch (...) {
    // The destructor does not run when the constructor throws, and destroying a thread not yet
    // joined would end the process.
    Para();
    throw;
  }
}

FilaTarefas::~FilaTarefas() {
  Para();
}

void FilaTarefas::Para() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    parando_ = true;
  }
  haTarefa_.notify_all();
  for (auto& linha : linhas_)
    if (linha.joinable()) linha.join();
}

std::future<void> FilaTarefas::Envia(std::function<void()> tarefa) {
  std::packaged_task<void()> pacote(std::move(tarefa));
  std::future<void> futuro = pacote.get_future();
  {
    std::lock_guard<std::mutex> trava(mutex_);
    tarefas_.push_back(std::move(pacote));
  }
  haTarefa_.notify_one();
  return futuro;
}

void FilaTarefas::Trabalha() {
  for (;;) {
    std::packaged_task<void()> pacote;
    {
      std::unique_lock<std::mutex> trava(mutex_);
      haTarefa_.wait(trava, [this] { return parando_ || !tarefas_.empty(); });
      // Empty here means `parando_` is set; while tasks remain, they are run first.
      if (tarefas_.empty()) return;
      pacote = std::move(tarefas_.front());
      tarefas_.pop_front();
    }
    // An exception is stored in the future, so it does not end this thread.
    pacote();
  }
}

unsigned LinhasDisponiveis() {
  // The processors this process may run on (taskset, a container's cpuset),
  // not every one the machine has: more threads than that only take turns.
  cpu_set_t permitidos;
  if (sched_getaffinity(0, sizeof permitidos, &permitidos) == 0) {
    const int n = CPU_COUNT(&permitidos);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace tavo::kit
