#include "backup/kit/deflate_paralelo.h"

#include <isa-l/crc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "backup/kit/azip32.h"
#include "backup/kit/comprime_trecho.h"
#include "backup/kit/erro_kit.h"

namespace tavo::kit {

namespace {

// Fills `destino` from the file at `deslocamento`, stopping only at its end.
size_t LeCompleto(int fd, unsigned char* destino, size_t tamanho, uint64_t deslocamento) {
  size_t lidos = 0;
  while (lidos < tamanho) {
    const ssize_t n =
        pread(fd, destino + lidos, tamanho - lidos, static_cast<off_t>(deslocamento + lidos));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ErroKit{ResultadoDaLeitura(errno)};
    }
    if (n == 0) break;
    lidos += static_cast<size_t>(n);
  }
  return lidos;
}

// A chunk's buffers and encoder, reused for every chunk that passes through
// this slot. The input buffer is left uninitialised: only what is read into
// it is ever used.
struct TrechoEmCurso {
  TrechoEmCurso(int nivel, size_t tamanhoTrecho)
      : entrada(new unsigned char[tamanhoTrecho]),
        tamanho(tamanhoTrecho),
        compressor(nivel, tamanhoTrecho) {}

  // Reads the chunk at `deslocamento` and encodes it. A short chunk is the
  // last one; an input that ends exactly on a chunk boundary gets an empty
  // last chunk, which holds only the final block.
  void LeEComprime(int fd, uint64_t deslocamento) {
    lidos = LeCompleto(fd, entrada.get(), tamanho, deslocamento);
    ultimo = lidos < tamanho;
    compressor.Comprime(entrada.get(), lidos, ultimo);
    crc = crc32_gzip_refl(0, entrada.get(), static_cast<uint64_t>(lidos));
  }

  std::unique_ptr<unsigned char[]> entrada;
  const size_t tamanho;
  CompressorDeTrecho compressor;
  size_t lidos = 0;
  bool ultimo = false;
  uint32_t crc = 0;
};

// The chunks in flight: two per thread of the queue, or three more than it
// has, so that neither reading nor writing waits for the other; but no more
// than a budget of memory holds, each with its input and its output, so
// that on a machine of many processors the memory stays what it is on one
// of sixteen instead of growing with them (19 chunks of 1 MiB).
constexpr size_t kMemoriaEmVoo = size_t{40} << 20;

size_t LugaresEmVoo(size_t linhas, size_t tamanhoTrecho) {
  const size_t porLugar = std::max<size_t>(tamanhoTrecho + TamanhoGuardado(tamanhoTrecho), 1);
  const size_t cabem = std::max<size_t>(kMemoriaEmVoo / porLugar, 2);
  return std::min({2 * linhas, linhas + 3, cabem});
}

// A place for one chunk in flight. Its buffers are made by the first task
// that uses it, on a thread of the queue: the kernel clears every fresh page
// on first touch, which is slow enough that the handing out, on one thread,
// would fall behind the threads it feeds.
struct Lugar {
  std::unique_ptr<TrechoEmCurso> trecho;
  std::future<void> pronto;
};

}  // namespace

// A thread of its own hands the chunks, each to a free slot, to the queue,
// whose threads read them side by side (one thread alone could not read as
// fast as they compress) and encode them; Le takes them back in order, so
// that neither reading nor writing waits for the other. Where the file ends
// is known only once a chunk reads short, so chunks past it may have been
// handed out by then: they read nothing and are dropped.
class FluxoDeflate::Linha {
 public:
  Linha(int entrada, int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
        std::function<void(const Trecho&)> trechoEntregue)
      : nivel_(nivel),
        tamanhoTrecho_(tamanhoTrecho),
        fila_(fila),
        trechoEntregue_(std::move(trechoEntregue)),
        lugares_(LugaresEmVoo(fila.Linhas(), tamanhoTrecho)) {
    leitor_ = std::thread([this, entrada] { Distribui(entrada); });
  }

  ~Linha() {
    {
      std::lock_guard<std::mutex> trava(mutex_);
      encerrado_ = true;
    }
    mudou_.notify_all();
    leitor_.join();
    for (auto& lugar : lugares_)
      if (lugar.pronto.valid()) lugar.pronto.wait();
  }

  size_t Le(unsigned char* destino, size_t maximo) {
    size_t feito = 0;
    while (feito < maximo && !acabou_) {
      if (!atual_) atual_ = Proximo();
      const size_t n = atual_->compressor.Copia(noAtual_, destino + feito, maximo - feito);
      noAtual_ += n;
      feito += n;
      if (noAtual_ == atual_->compressor.TamanhoSaida()) Entregue();
    }
    return feito;
  }

  const Compactado& Resultado() const { return resultado_; }

 private:
  void Distribui(int entrada) {
    const size_t n = lugares_.size();
    try {
      for (size_t k = 0;; ++k) {
        {
          std::unique_lock<std::mutex> trava(mutex_);
          mudou_.wait(trava, [&] { return encerrado_ || k > ultimo_ || k - entregues_ < n; });
          if (encerrado_ || k > ultimo_) break;
        }
        Lugar& lugar = lugares_[k % n];
        const uint64_t deslocamento = uint64_t{k} * tamanhoTrecho_;
        lugar.pronto = fila_.Envia([this, &lugar, entrada, deslocamento, k] {
          if (!lugar.trecho) lugar.trecho = std::make_unique<TrechoEmCurso>(nivel_, tamanhoTrecho_);
          TrechoEmCurso& v = *lugar.trecho;
          v.LeEComprime(entrada, deslocamento);
          if (v.ultimo) {
            std::lock_guard<std::mutex> trava(mutex_);
            if (k < ultimo_) ultimo_ = k;
            mudou_.notify_all();
          }
        });
        {
          std::lock_guard<std::mutex> trava(mutex_);
          enviados_ = k + 1;
        }
        mudou_.notify_all();
      }
    } catch (...) {
      // Memory or threads ran out: Le finds no chunk where it waits.
      std::lock_guard<std::mutex> trava(mutex_);
      if (!erro_) erro_ = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> trava(mutex_);
      distribuiu_ = true;
    }
    mudou_.notify_all();
  }

  // The next chunk in stream order, encoded; what its reading or encoding
  // threw is thrown here.
  TrechoEmCurso* Proximo() {
    {
      std::unique_lock<std::mutex> trava(mutex_);
      mudou_.wait(trava, [&] { return enviados_ > proximo_ || distribuiu_; });
      if (enviados_ <= proximo_) {
        if (erro_) std::rethrow_exception(erro_);
        throw ErroKit{kZipErroInterno};
      }
    }
    Lugar& lugar = lugares_[proximo_ % lugares_.size()];
    lugar.pronto.get();
    TrechoEmCurso* v = lugar.trecho.get();
    noAtual_ = 0;
    return v;
  }

  void Entregue() {
    TrechoEmCurso& v = *atual_;
    const Trecho trecho{static_cast<uint32_t>(v.lidos),
                        static_cast<uint32_t>(v.compressor.TamanhoSaida()), v.crc,
                        v.compressor.Guardado()};
    if (trechoEntregue_) trechoEntregue_(trecho);
    resultado_.crc =
        static_cast<uint32_t>(crc32_combine(resultado_.crc, v.crc, static_cast<z_off_t>(v.lidos)));
    resultado_.original += v.lidos;
    resultado_.compactado += trecho.compactado;
    resultado_.trechos.push_back(trecho);
    acabou_ = v.ultimo;
    atual_ = nullptr;
    ++proximo_;
    {
      std::lock_guard<std::mutex> trava(mutex_);
      entregues_ = proximo_;
    }
    mudou_.notify_all();
  }

  const int nivel_;
  const size_t tamanhoTrecho_;
  FilaTarefas& fila_;
  const std::function<void(const Trecho&)> trechoEntregue_;
  std::vector<Lugar> lugares_;  // never resized: Le reads it unlocked

  std::mutex mutex_;
  std::condition_variable mudou_;
  size_t enviados_ = 0;
  size_t entregues_ = 0;
  size_t ultimo_ = SIZE_MAX;  // the first chunk found short: the file's end
  bool distribuiu_ = false;
  bool encerrado_ = false;
  std::exception_ptr erro_;
  std::thread leitor_;

  // Le's own, unlocked.
  TrechoEmCurso* atual_ = nullptr;
  size_t noAtual_ = 0;
  size_t proximo_ = 0;
  bool acabou_ = false;
  Compactado resultado_;
};

FluxoDeflate::FluxoDeflate(int entrada, int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
                           std::function<void(const Trecho&)> trechoEntregue)
    : linha_(std::make_unique<Linha>(entrada, nivel, tamanhoTrecho, fila,
                                     std::move(trechoEntregue))) {}

FluxoDeflate::~FluxoDeflate() = default;

size_t FluxoDeflate::Le(unsigned char* destino, size_t maximo) {
  return linha_->Le(destino, maximo);
}

const Compactado& FluxoDeflate::Resultado() const {
  return linha_->Resultado();
}

}  // namespace tavo::kit
