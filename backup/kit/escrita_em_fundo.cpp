#include "backup/kit/escrita_em_fundo.h"

#include <cstring>
#include <utility>

namespace tavo::kit {

namespace {

// Several of the container library's 64 KiB pieces: enough to ride over a
// slow moment of the disk, little memory.
constexpr size_t kMaximoNaFila = size_t{8} << 20;

}  // namespace

EscritaEmFundo::EscritaEmFundo(Grava grava) : grava_(std::move(grava)) {
  linha_ = std::thread([this] { Trabalha(); });
}

EscritaEmFundo::~EscritaEmFundo() {
  Termina();
}

bool EscritaEmFundo::Envia(const void* dados, size_t tamanho, uint64_t deslocamento) {
  std::unique_lock<std::mutex> trava(mutex_);
  mudou_.wait(trava, [&] {
    return parar_ || erro_ != 0 || bytesNaFila_ == 0 || bytesNaFila_ + tamanho <= kMaximoNaFila;
  });
  if (parar_ || erro_ != 0) return false;
  Pedaco pedaco;
  if (!livres_.empty()) {
    pedaco.dados = std::move(livres_.back());
    livres_.pop_back();
  }
  pedaco.dados.resize(tamanho);
  std::memcpy(pedaco.dados.data(), dados, tamanho);
  pedaco.deslocamento = deslocamento;
  fila_.push_back(std::move(pedaco));
  bytesNaFila_ += tamanho;
  trava.unlock();
  mudou_.notify_all();
  return true;
}

int EscritaEmFundo::Espera() {
  std::unique_lock<std::mutex> trava(mutex_);
  mudou_.wait(trava, [&] { return (fila_.empty() && !emEscrita_); });
  return erro_;
}

int EscritaEmFundo::Termina() {
  {
    std::unique_lock<std::mutex> trava(mutex_);
    mudou_.wait(trava, [&] { return (fila_.empty() && !emEscrita_); });
    parar_ = true;
  }
  mudou_.notify_all();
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
    const bool escreve = erro_ == 0;
    trava.unlock();
    const int erro =
        escreve ? grava_(pedaco.dados.data(), pedaco.dados.size(), pedaco.deslocamento) : 0;
    trava.lock();
    emEscrita_ = false;
    if (erro != 0 && erro_ == 0) erro_ = erro;
    bytesNaFila_ -= pedaco.dados.size();
    if (livres_.size() < 16) livres_.push_back(std::move(pedaco.dados));
    mudou_.notify_all();
  }
}

}  // namespace tavo::kit
