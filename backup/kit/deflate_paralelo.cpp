#include "backup/kit/deflate_paralelo.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"

namespace tavo::kit {

namespace {

// A chunk's buffers and deflate state, reused for every chunk that passes
// through this slot. The buffers are left uninitialised: only what is read
// or compressed into them is ever used.
struct Vaga {
  Vaga(int nivel, size_t tamanhoTrecho) : entrada(new unsigned char[tamanhoTrecho]) {
    if (deflateInit2(&z, nivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    // Room for the worst case plus the closing empty stored block, so that a
    // chunk is normally compressed in a single call.
    Aumenta(deflateBound(&z, tamanhoTrecho) + 16);
  }
  ~Vaga() { deflateEnd(&z); }
  Vaga(const Vaga&) = delete;
  Vaga& operator=(const Vaga&) = delete;

  void Aumenta(size_t capacidade) {
    std::unique_ptr<unsigned char[]> nova(new unsigned char[capacidade]);
    if (tamanhoSaida) std::copy(saida.get(), saida.get() + tamanhoSaida, nova.get());
    saida = std::move(nova);
    capacidadeSaida = capacidade;
  }

  void Comprime() {
    if (deflateReset(&z) != Z_OK) throw ErroKit{kZipErroInterno};
    const int descarga = ultimo ? Z_FINISH : Z_SYNC_FLUSH;
    z.next_in = entrada.get();
    z.avail_in = static_cast<uInt>(lidos);
    tamanhoSaida = 0;
    for (;;) {
      if (capacidadeSaida - tamanhoSaida < 64) Aumenta(capacidadeSaida * 2);
      z.next_out = saida.get() + tamanhoSaida;
      z.avail_out = static_cast<uInt>(capacidadeSaida - tamanhoSaida);
      const int r = deflate(&z, descarga);
      tamanhoSaida = capacidadeSaida - z.avail_out;
      if (r == Z_STREAM_END) break;
      if (r != Z_OK && r != Z_BUF_ERROR) throw ErroKit{kZipErroInterno};
      // A flush is complete once deflate leaves output room unused.
      if (descarga == Z_SYNC_FLUSH && z.avail_out != 0) break;
    }
    crc = static_cast<uint32_t>(crc32_z(0, entrada.get(), lidos));
  }

  z_stream z{};
  std::unique_ptr<unsigned char[]> entrada;
  std::unique_ptr<unsigned char[]> saida;
  size_t capacidadeSaida = 0;
  size_t lidos = 0;
  bool ultimo = false;
  size_t tamanhoSaida = 0;
  uint32_t crc = 0;
  std::future<void> pronto;
};

// Fills `destino` from the file, stopping only at its end.
size_t LeCompleto(int fd, unsigned char* destino, size_t tamanho) {
  size_t lidos = 0;
  while (lidos < tamanho) {
    const ssize_t n = read(fd, destino + lidos, tamanho - lidos);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ErroKit{ResultadoDaLeitura(errno)};
    }
    if (n == 0) break;
    lidos += static_cast<size_t>(n);
  }
  return lidos;
}

// The calling thread reads the chunks into free slots and hands them to the
// queue; a writer thread takes them back in order and writes them out, so
// that neither reading nor writing waits for the other.
class Esteira {
 public:
  Esteira(int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
          const std::function<void(const unsigned char*, size_t)>& escreve)
      : nivel_(nivel),
        tamanhoTrecho_(tamanhoTrecho),
        fila_(fila),
        escreve_(escreve),
        vagas_(size_t{2} * fila.Linhas()) {}

  ~Esteira() {
    for (auto& v : vagas_)
      if (v && v->pronto.valid()) v->pronto.wait();
  }

  Compactado Executa(int entrada) {
    std::thread escritor([this] { Escreve(); });
    try {
      Le(entrada);
    } catch (...) {
      std::lock_guard<std::mutex> trava(mutex_);
      if (!erro_) erro_ = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> trava(mutex_);
      leituraAcabou_ = true;
    }
    mudou_.notify_all();
    escritor.join();
    if (erro_) std::rethrow_exception(erro_);
    return std::move(resultado_);
  }

 private:
  void Le(int entrada) {
    const size_t n = vagas_.size();
    for (size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> trava(mutex_);
        mudou_.wait(trava, [&] { return erro_ || k - escritos_ < n; });
        if (erro_) return;
      }
      std::unique_ptr<Vaga>& vaga = vagas_[k % n];
      if (!vaga) vaga = std::make_unique<Vaga>(nivel_, tamanhoTrecho_);
      Vaga& v = *vaga;
      v.lidos = LeCompleto(entrada, v.entrada.get(), tamanhoTrecho_);
      // A short chunk is the last one; an input that ends exactly on a chunk
      // boundary gets an empty last chunk, which holds only the final block.
      v.ultimo = v.lidos < tamanhoTrecho_;
      v.pronto = fila_.Envia([&v] { v.Comprime(); });
      {
        std::lock_guard<std::mutex> trava(mutex_);
        enviados_ = k + 1;
      }
      mudou_.notify_all();
      if (v.ultimo) return;
    }
  }

  void Escreve() {
    const size_t n = vagas_.size();
    try {
      for (size_t k = 0;; ++k) {
        {
          std::unique_lock<std::mutex> trava(mutex_);
          mudou_.wait(trava, [&] { return enviados_ > k || leituraAcabou_; });
          if (enviados_ <= k) return;
        }
        Vaga& v = *vagas_[k % n];
        v.pronto.get();
        escreve_(v.saida.get(), v.tamanhoSaida);
        resultado_.crc = static_cast<uint32_t>(
            crc32_combine(resultado_.crc, v.crc, static_cast<z_off_t>(v.lidos)));
        resultado_.original += v.lidos;
        resultado_.compactado += v.tamanhoSaida;
        resultado_.trechos.push_back(
            {static_cast<uint32_t>(v.lidos), static_cast<uint32_t>(v.tamanhoSaida), v.crc});
        const bool ultimo = v.ultimo;
        {
          std::lock_guard<std::mutex> trava(mutex_);
          escritos_ = k + 1;
        }
        mudou_.notify_all();
        if (ultimo) return;
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> trava(mutex_);
        if (!erro_) erro_ = std::current_exception();
      }
      mudou_.notify_all();
    }
  }

  const int nivel_;
  const size_t tamanhoTrecho_;
  FilaTarefas& fila_;
  const std::function<void(const unsigned char*, size_t)>& escreve_;
  std::vector<std::unique_ptr<Vaga>> vagas_;  // never resized: the writer reads it unlocked

  std::mutex mutex_;
  std::condition_variable mudou_;
  size_t enviados_ = 0;
  size_t escritos_ = 0;
  bool leituraAcabou_ = false;
  std::exception_ptr erro_;
  Compactado resultado_;  // the writer's until it is joined
};

}  // namespace

Compactado DeflateParalelo(int entrada, int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
                           const std::function<void(const unsigned char*, size_t)>& escreve) {
  Esteira esteira(nivel, tamanhoTrecho, fila, escreve);
  return esteira.Executa(entrada);
}

}  // namespace tavo::kit
