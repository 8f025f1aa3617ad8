/*
 * Gathers incoming pieces into one buffer and passes it through a bounded queue to a single
 * thread, which calls `grava_` with the lock released. Buffers go round: NovoPedaco fills
 * `juntando_`, Despacha moves it to `fila_`, Trabalha writes it and returns it to `livres_`.
 * `mutex_` guards all this state, and `mudou_` serves both sides, signalling work, room and
 * idleness alike. A buffer that is not full leaves only when a piece does not fit or follow it, or
 * when Espera or Termina runs.
 */
#include "backup/kit/escrita_em_fundo.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavo::kit {

namespace {

// One write to the kernel: many of the container library's 64 KiB pieces.
constexpr size_t kTamanhoPedaco = size_t{1} << 20;
// Enough to ride over a slow moment of the disk, little memory.
constexpr size_t kMaximoNaFila = size_t{8} << 20;

}  // namespace

EscritaEmFundo::EscritaEmFundo(Grava grava) : grava_(std::move(grava)) {
  linha_ = std::thread([this] { Trabalha(); });
}

EscritaEmFundo::~EscritaEmFundo() {
  Termina();
}

EscritaEmFundo::Pedaco EscritaEmFundo::NovoPedaco(size_t capacidade) {
  // Buffers come back from the thread and are used again, so that memory
  // is asked of the system only for the first few.
  for (size_t i = 0; i < livres_.size(); ++i) {
    if (livres_[i].capacidade >= capacidade) {
      Pedaco pedaco = std::move(livres_[i]);
      livres_.erase(livres_.begin() + static_cast<std::ptrdiff_t>(i));
      return pedaco;
    }
  }
  Pedaco pedaco;
  pedaco.dados.reset(new unsigned char[capacidade]);
  pedaco.capacidade = capacidade;
  return pedaco;
}

bool EscritaEmFundo::Despacha(std::unique_lock<std::mutex>& trava) {
  if (juntando_.tamanho == 0) return true;
  mudou_.wait(trava, [&] {
    // An empty queue admits a piece of any size; one above 8 MiB would otherwise wait forever.
    // With 1 MiB pieces, eight fit and the ninth waits.
    return parar_ || erro_ != 0 || bytesNaFila_ == 0 ||
           bytesNaFila_ + juntando_.tamanho <= kMaximoNaFila;
  });
  if (parar_ || erro_ != 0) return false;
  bytesNaFila_ += juntando_.tamanho;
  fila_.push_back(std::move(juntando_));
  // Moving takes the buffer but leaves the sizes behind, so without this reset the piece would
  // still look gathered.
  juntando_ = Pedaco{};
  mudou_.notify_all();
  return true;
}

bool EscritaEmFundo::Envia(const void* dados, size_t tamanho, uint64_t deslocamento) {
  std::unique_lock<std::mutex> trava(mutex_);
  if (parar_ || erro_ != 0) return false;
  const bool emSeguida = juntando_.tamanho > 0 &&
                         juntando_.deslocamento + juntando_.tamanho == deslocamento &&
                         juntando_.tamanho + tamanho <= juntando_.capacidade;
  if (!emSeguida) {
    if (!Despacha(trava)) return false;
    juntando_ = NovoPedaco(std::max(tamanho, kTamanhoPedaco));
    juntando_.deslocamento = deslocamento;
  }
  std::memcpy(juntando_.dados.get() + juntando_.tamanho, dados, tamanho);
  juntando_.tamanho += tamanho;
  if (juntando_.tamanho == juntando_.capacidade && !Despacha(trava)) return false;
  return true;
}

int EscritaEmFundo::Espera() {
  std::unique_lock<std::mutex> trava(mutex_);
  Despacha(trava);
  // The piece being written has already left `fila_`, so an empty queue alone does not mean the
  // work is done.
  mudou_.wait(trava, [&] { return (fila_.empty() && !emEscrita_) || parar_; });
  return erro_;
}

int EscritaEmFundo::Termina() {
  {
    std::unique_lock<std::mutex> trava(mutex_);
    Despacha(trava);
    mudou_.wait(trava, [&] { return (fila_.empty() && !emEscrita_) || parar_; });
    parar_ = true;
  }
  mudou_.notify_all();
  // The destructor calls this again after an explicit Termina; by then the thread is joined.
  if (linha_.joinable()) linha_.join();
  return erro_;
}

void EscritaEmFundo::Trabalha() {
  std::unique_lock<std::mutex> trava(mutex_);
  for (;;) {
    mudou_.wait(trava, [&] { return parar_ || !fila_.empty(); });
    if (fila_.empty()) return;
    Pedaco pedaco = std::move(fila_.front());
    fila_.pop_front();
    emEscrita_ = true;
    // After an error, pieces are still taken off but not written, so the queue drains and nobody
    // waiting is left stuck.
    const bool escreve = erro_ == 0;
    trava.unlock();
    const int erro = escreve ? grava_(pedaco.dados.get(), pedaco.tamanho, pedaco.deslocamento) : 0;
    trava.lock();
    emEscrita_ = false;
    if (erro != 0 && erro_ == 0) erro_ = erro;
    // Subtracted only now, so the piece being written counts towards the limit.
    bytesNaFila_ -= pedaco.tamanho;
    pedaco.tamanho = 0;
    if (livres_.size() < 16) livres_.push_back(std::move(pedaco));
    mudou_.notify_all();
  }
}

}  // namespace tavo::kit
