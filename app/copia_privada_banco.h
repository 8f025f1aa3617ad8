#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

#include "nucleo/caminhos_fixos.h"

namespace tavo {

class BancoRetido;

// A copy of the database file in a private folder (0700) of the system's
// temporary folder ($TMPDIR, else /tmp), where the engine keeps its
// journal beside it as it does beside the real file. The copy and the
// folder go with the process however it ends, kill -9 included: a small
// guard process, started with the folder, waits for this process to go
// and removes them then. (The engine resolves the links in a path, so an
// unnamed file reached through /proc/self/fd cannot be opened by it.)
class CopiaPrivadaBanco {
 public:
  // Holds `banco` (host path) still as the backup does, through `retido`,
  // a holder of that file started and not yet waited for, while its bytes
  // are copied, so that the copy is one consistent state of it whatever the
  // web application writes meanwhile; then lets it go. Where the file
  // system shares blocks between files the copy shares the original's
  // (FICLONE), else the kernel copies them. Fails (a Falha in Portuguese)
  // when the database cannot be held, when the temporary folder lacks the
  // room, or when the copy fails.
  static CopiaPrivadaBanco Tira(BancoRetido& retido, const std::filesystem::path& banco);

  CopiaPrivadaBanco(CopiaPrivadaBanco&& outra) noexcept;
  CopiaPrivadaBanco& operator=(CopiaPrivadaBanco&&) = delete;
  CopiaPrivadaBanco(const CopiaPrivadaBanco&) = delete;
  CopiaPrivadaBanco& operator=(const CopiaPrivadaBanco&) = delete;
  ~CopiaPrivadaBanco();

  // The copy's host path.
  std::filesystem::path Caminho() const { return pasta_ / kNomeArquivoBanco; }
  uintmax_t Tamanho() const { return tamanho_; }
  // The private folder that holds it.
  const std::filesystem::path& Pasta() const { return pasta_; }

 private:
  CopiaPrivadaBanco() = default;
  void Remove();
  std::filesystem::path pasta_;
  // The guard's end of the pipe it waits on, and its process.
  int guarda_ = -1;
  pid_t guardiao_ = -1;
  uintmax_t tamanho_ = 0;
};

}  // namespace tavo
