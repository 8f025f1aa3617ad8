#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tavo {

class SistemaArquivos;

// What a batch of copies came to: how many of them (in the order they were
// handed over) are in place, and the failure of the one that follows them,
// if any.
struct ConclusaoLote {
  size_t colocadas = 0;
  std::exception_ptr falha;
};

// Many copies into the web root handed over one after another and made
// meanwhile. Each copy is the update's copy of one file: a file of that
// name in the target folder has its attributes cleared and is replaced
// atomically (whoever looks sees the old file or the new one, whole).
// Nothing is final before Conclui: only then are the copies put in place,
// and when it returns they and every folder given to Acompanha are on disk
// (a power cut loses none of them). A batch dropped without Conclui leaves
// every target as it was and no temporary file behind.
//
// Used from one thread (the window's); the copies themselves may run on
// others.
class LoteCopias {
 public:
  virtual ~LoteCopias() = default;

  // A folder the copy made or writes into: it is made durable with the
  // copies, even when no file is copied into it.
  virtual void Acompanha(const std::string& pasta) = 0;
  // Copies `origem` (the full path of a file as an enumeration gave it)
  // into `pastaDestino` (a folder path ending in "\"), under the source's
  // name. May return before the copy is made. After a failure the batch
  // takes no more copies (Falhou).
  virtual void Copia(const std::string& origem, const std::string& pastaDestino) = 0;
  // How many copies, from the first on, are written without a gap.
  virtual size_t Feitas() = 0;
  // Whether a copy failed; the batch then refuses more.
  virtual bool Falhou() = 0;
  // Waits until every copy handed over is written, one has failed, or
  // `prazo` has gone by.
  virtual void Espera(std::chrono::milliseconds prazo) = 0;
  // Waits for every copy handed over, then puts in place those that come
  // before the first failure (none after it) and makes them durable.
  // `aoEsperar` runs every 50 ms or so meanwhile (the window's yield).
  // A failure to make them durable is the result's failure, after them all.
  virtual ConclusaoLote Conclui(const std::function<void()>& aoEsperar) = 0;
};

// The batch of a file-system service that has nothing quicker: each copy
// is made at once, on the caller's thread, through the service's own
// SetAttr and CopyFile.
std::unique_ptr<LoteCopias> LoteCopiasEmSerie(SistemaArquivos& fso);

}  // namespace tavo
