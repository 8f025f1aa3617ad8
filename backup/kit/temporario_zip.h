#pragma once

#include <filesystem>
#include <string>

namespace tavo::kit {

enum class FormaTemporario {
  // Unnamed (O_TMPFILE) where the file system offers it, named elsewhere.
  SemNomeSePossivel,
  // Named, as on a file system without unnamed files.
  ComNome,
};

// The archive while it is being written, in the folder of the archive it
// becomes and readable and writable by its owner only.
//
// Unnamed, it has no entry in the folder until it is complete: a run killed
// while writing it leaves nothing behind, and the file system reclaims its
// space. Named (only where the file system has no unnamed files), it is
// "<archive>.XXXXXX.tmp" and holds a lock while its writer lives, so that
// the next run can tell it from one still being written and remove it
// (RemoveTemporariosAbandonados).
class TemporarioZip {
 public:
  // Throws ErroKit when the folder is missing or cannot be written.
  explicit TemporarioZip(const std::filesystem::path& destino,
                         FormaTemporario forma = FormaTemporario::SemNomeSePossivel);
  // A temporary file never put in place is gone with the object.
  ~TemporarioZip();
  TemporarioZip(const TemporarioZip&) = delete;
  TemporarioZip& operator=(const TemporarioZip&) = delete;

  int Descritor() const { return fd_; }
  bool TemNome() const { return !caminho_.empty(); }

  // Puts the finished file, already flushed to disk, at the archive's name
  // by ColocaNoLugar's rule (an earlier archive is renamed aside, never
  // replaced), closes it and flushes the folder. Throws ErroKit.
  void ColocaNoLugar();

 private:
  void CriaComNome();

  const std::filesystem::path destino_;
  std::string caminho_;  // empty while unnamed
  int fd_ = -1;
  bool colocado_ = false;
};

// Removes from `pasta` the named temporary archives left by runs that died
// while writing them: files named as above whose lock no process holds.
// Never fails: what cannot be looked at or removed is left as it is.
void RemoveTemporariosAbandonados(const std::filesystem::path& pasta);

}  // namespace tavo::kit
