#pragma once

#include <filesystem>
#include <optional>

namespace tavo {

// One update at a time per database: an advisory lock (flock) on a file
// beside the database, held while the object lives. The kernel drops it when
// the process dies, however it dies, so a killed run never blocks the next.
// The file itself is left in place: removing it while another process waits
// on it would let two processes hold "the" lock on two different files.
class TravaAtualizacao {
 public:
  // The lock file of a database file (host path): the same folder, the
  // database's own name followed by ".lock".
  static std::filesystem::path ArquivoDaTrava(const std::filesystem::path& banco);

  // Takes the lock without waiting, creating the lock file (0600) when it is
  // missing. Gives nothing when another process holds it; fails (a Falha
  // naming the lock file) when the file cannot be made or opened.
  static std::optional<TravaAtualizacao> Tenta(const std::filesystem::path& banco);

  // Whether another process holds the lock now. Creates and writes nothing:
  // a missing lock file means nobody holds it.
  static bool Ocupada(const std::filesystem::path& banco);

  TravaAtualizacao(TravaAtualizacao&& outra) noexcept;
  TravaAtualizacao& operator=(TravaAtualizacao&& outra) noexcept;
  TravaAtualizacao(const TravaAtualizacao&) = delete;
  TravaAtualizacao& operator=(const TravaAtualizacao&) = delete;
  ~TravaAtualizacao();

 private:
  explicit TravaAtualizacao(int descritor) : descritor_(descritor) {}
  int descritor_ = -1;
};

}  // namespace tavo
