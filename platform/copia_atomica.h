#pragma once

#include <sys/stat.h>

#include <string>

namespace tavo {

// Copies the open file `origem`, whose state `estado` was just read, onto
// `alvo` in the host folder `pasta` by way of a temporary file in that
// folder, put in `alvo`'s place at the end (an unnamed one given the name
// when `alvo` is new, where the file system has them; a named one renamed
// over it otherwise, see temporarios_copia.h): anyone looking at `alvo` sees
// the old file or the new one, whole, never a part, and a failed copy leaves
// the old file as it was and no temporary file behind. The copy gets the
// source's permission bits and modification time; a file it replaces keeps
// its owner and group.
//
// `anterior` is the state of the file being replaced, if any. `nomeOrigem`
// and `nomeAlvo` are the paths as the program wrote them, for failures.
void CopiaSubstituindo(int origem, const struct stat& estado, const std::string& pasta,
                       const std::string& alvo, const struct stat* anterior,
                       const std::string& nomeOrigem, const std::string& nomeAlvo);

// Writes the contents of the open file `origem` (state `estado`) into the
// new, empty file `para` and gives it the source's permission bits and
// times, and the owner and group of `anterior`, the file it is to replace
// (if any and where the process may). Failures name `nomeOrigem` or, for a
// full disk and the like, `nomeAlvo`.
void EscreveCopia(int origem, const struct stat& estado, int para, const struct stat* anterior,
                  const std::string& nomeOrigem, const std::string& nomeAlvo);

}  // namespace tavo
