#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo::kit {

// Writes handed to it are done on a thread of its own, in the order they
// came, so that the thread that produces them (the container library's)
// never also waits for the kernel to copy them into the file. Pieces that follow one another in the
// file are gathered into one write of up to a megabyte, so that the thread is woken, and the kernel
// called, once per megabyte rather than once per piece. At most a few megabytes wait at once;
// beyond that a new write waits for room.
//
// `grava` writes one piece at its offset and returns 0 or an errno; after
// the first errno nothing more is written.
class EscritaEmFundo {
 public:
  using Grava = std::function<int(const unsigned char*, size_t, uint64_t)>;

  explicit EscritaEmFundo(Grava grava);
  // Finishes what is queued.
  ~EscritaEmFundo();
  EscritaEmFundo(const EscritaEmFundo&) = delete;
  EscritaEmFundo& operator=(const EscritaEmFundo&) = delete;

  // Keeps a copy of the piece for writing. False once a write has failed
  // (or after Termina), when nothing more is kept.
  bool Envia(const void* dados, size_t tamanho, uint64_t deslocamento);

  // Waits until everything handed over is written; the first errno met, or
  // 0.
  int Espera();

  // Espera, then stops the thread. Later pieces are refused.
  int Termina();

 private:
  struct Pedaco {
    std::unique_ptr<unsigned char[]> dados;
    size_t capacidade = 0;
    size_t tamanho = 0;
    uint64_t deslocamento = 0;
  };

  void Trabalha();
  // Queues the piece being gathered, if any; waits for room first.
  bool Despacha(std::unique_lock<std::mutex>& trava);
  Pedaco NovoPedaco(size_t capacidade);

  const Grava grava_;
  std::mutex mutex_;
  std::condition_variable mudou_;
  Pedaco juntando_;  // contiguous pieces gathered for the next write
  std::deque<Pedaco> fila_;
  std::vector<Pedaco> livres_;  // buffers to reuse
  size_t bytesNaFila_ = 0;
  bool emEscrita_ = false;
  bool parar_ = false;
  int erro_ = 0;
  std::thread linha_;
};

}  // namespace tavo::kit
