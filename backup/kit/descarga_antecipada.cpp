#include "backup/kit/descarga_antecipada.h"

#include <unistd.h>

#include <cerrno>

namespace tavo::kit {

namespace {

// Large enough that the flushes cost little (each one also commits the
// file system's journal), small enough that the last batch, which only the
// final flush writes, takes a few milliseconds.
constexpr uint64_t kLote = uint64_t{16} << 20;

}  // namespace

DescargaAntecipada::DescargaAntecipada(int fd) : fd_(fd), pedido_(kLote) {
  linha_ = std::thread([this] { Trabalha(); });
}

DescargaAntecipada::~DescargaAntecipada() {
  Termina();
}

void DescargaAntecipada::Escrito(uint64_t ate) {
  bool acorda = false;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    // The container library goes back to fill in headers: only the highest
    // offset counts.
    if (ate <= escrito_) return;
    acorda = escrito_ < pedido_ && ate >= pedido_;
    escrito_ = ate;
  }
  if (acorda) mudou_.notify_one();
}

int DescargaAntecipada::Termina() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    parar_ = true;
  }
  mudou_.notify_one();
  if (linha_.joinable()) linha_.join();
  return erro_;
}

void DescargaAntecipada::Trabalha() {
  std::unique_lock<std::mutex> trava(mutex_);
  for (;;) {
    mudou_.wait(trava, [this] { return parar_ || escrito_ >= pedido_; });
    if (parar_) return;
    const uint64_t ate = escrito_;
    trava.unlock();
    const int erro = fdatasync(fd_) == 0 ? 0 : errno;
    trava.lock();
    if (erro != 0) {
      erro_ = erro;
      return;
    }
    pedido_ = ate + kLote;
  }
}

}  // namespace tavo::kit
