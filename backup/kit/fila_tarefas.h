#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo::kit {

// A fixed set of threads running the tasks handed to it, first in, first
// started. Lives for one archive.
class FilaTarefas {
 public:
  explicit FilaTarefas(unsigned linhas);
  // Runs what is still queued, then joins the threads.
  ~FilaTarefas();
  FilaTarefas(const FilaTarefas&) = delete;
  FilaTarefas& operator=(const FilaTarefas&) = delete;

  // The future carries the task's exception, if it threw one.
  std::future<void> Envia(std::function<void()> tarefa);

  unsigned Linhas() const { return static_cast<unsigned>(linhas_.size()); }

 private:
  void Trabalha();
  void Para();

  std::mutex mutex_;
  std::condition_variable haTarefa_;
  std::deque<std::packaged_task<void()>> tarefas_;
  bool parando_ = false;
  std::vector<std::thread> linhas_;
};

// One thread per processor this process may run on, at least one.
unsigned LinhasDisponiveis();

}  // namespace tavo::kit
