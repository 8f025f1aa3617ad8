#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "nucleo/andamento.h"

namespace tavo {

// How far the backup has come while the kit archives the database on
// another thread: the bytes this process has read since the archiving
// began, against the database's size. The kit reads the whole database
// once, in order, before its archive is complete; whatever else the
// process reads meanwhile (the window's events, the archive read back for
// its check) is little or comes after, and the amount never passes the
// size.
class LeituraDoBanco {
 public:
  // `banco`: the database's host path; measured from now on.
  explicit LeituraDoBanco(const std::filesystem::path& banco);

  // Tells `andamento` the bytes read so far; nothing when the kernel does
  // not count them or the size is not known.
  void Conta(Andamento& andamento) const;

 private:
  uint64_t tamanho_ = 0;
  std::optional<uint64_t> inicio_;
};

}  // namespace tavo
