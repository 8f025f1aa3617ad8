#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/kit/deflate_paralelo.h"
#include "backup/kit/fila_tarefas.h"

namespace tavo::kit {

struct ConferenciaDeTrecho;
enum class FimDoTrecho : unsigned char;

// Reads the archive being written to `fd` back and checks it against what
// was written: exactly one entry, named as given, deflated, with the sizes
// and CRC-32 expected in the central directory, and its data inflating,
// chunk by chunk on the threads of `fila`, to bytes of those CRCs. Each chunk
// must end on a block boundary, so that the checks made on the chunks one by
// one hold for the stream as a whole.
//
// A chunk is read back from the file as soon as the writes have put all of
// its bytes there, while later chunks are still being compressed and
// written, so that the check adds little to the archive's time. The entry's
// data are written once, in order; a write that goes back over them after
// all is taken for a mismatch, so that what an early check read is what the
// archive holds in the end.
//
// The chunks are copied out with pread or, where `forma` asks for it, read
// where the file keeps them, mapped into memory (or copied, where mapping is
// not to be had). Mapping saves the copy, but every unmapping stops all the
// process's threads to flush their address translations: with every core
// compressing, the copy measured faster.
enum class FormaDeLeitura { kMapeada, kCopiada };

class VerificacaoDoZip {
 public:
  VerificacaoDoZip(int fd, FilaTarefas& fila, FormaDeLeitura forma = FormaDeLeitura::kCopiada);
  // Waits for the chunks still being checked.
  ~VerificacaoDoZip();
  VerificacaoDoZip(const VerificacaoDoZip&) = delete;
  VerificacaoDoZip& operator=(const VerificacaoDoZip&) = delete;

  // The entry's data begin at this offset of the file. Before any Trecho.
  void Inicio(uint64_t deslocamento);

  // The stream's next chunk, as it was handed to the writes.
  void Trecho(const Trecho& trecho);

  // The writes have put `tamanho` bytes at `deslocamento` into the file;
  // called from the thread that writes, after each write.
  void Escrito(uint64_t deslocamento, uint64_t tamanho);

  // The archive is complete and every write done: checks its central
  // directory against `esperado` and the chunks not checked yet, and waits
  // for every check. A mismatch throws ErroKit.
  void Conclui(const std::string& nomeEntrada, const Compactado& esperado);

 private:
  struct Lugar {
    uint64_t deslocamento;
    kit::Trecho trecho;
  };

  void EnviaProntos(std::unique_lock<std::mutex>& trava);
  void Envia(size_t indice);
  void Confere(size_t indice);
  void EsperaTodas(std::unique_lock<std::mutex>& trava);

  const int fd_;
  FilaTarefas& fila_;
  const FormaDeLeitura forma_;
  std::mutex mutex_;
  std::condition_variable terminou_;
  bool temInicio_ = false;
  uint64_t inicio_ = 0;
  uint64_t fimDosDados_ = 0;  // where the chunks handed over so far end
  uint64_t escrito_ = 0;      // the writes have reached this offset
  std::vector<Lugar> trechos_;
  std::vector<FimDoTrecho> resultados_;
  size_t enviados_ = 0;       // chunks handed to the threads
  size_t emCurso_ = 0;        // of those, checks not yet over
  bool falhou_ = false;       // a check failed, or the data were written over
  bool semRecursos_ = false;  // memory or threads ran out
  std::vector<std::unique_ptr<ConferenciaDeTrecho>> livres_;  // buffers to reuse
};

// The whole check of an archive already written and closed: every chunk of
// `esperado` read back and checked, then its central directory. A mismatch
// throws ErroKit.
void VerificaZip(int fd, const std::string& nomeEntrada, const Compactado& esperado,
                 FilaTarefas& fila, FormaDeLeitura forma = FormaDeLeitura::kCopiada);

}  // namespace tavo::kit
