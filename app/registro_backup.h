#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "nucleo/observador_atualizacao.h"

namespace tavo {

// What the record of a run says of the archive it made. The kit never
// destroys the archive of an earlier run of the same day: it moves it
// aside under a new name first. So the folder is looked at just before the
// kit runs, and the name that appeared beside the new archive afterwards
// is the one the earlier archive now has.
class RegistroDoBackup {
 public:
  // `arquivo`: the archive the kit is about to write, host path.
  explicit RegistroDoBackup(std::filesystem::path arquivo);

  // Tells `observador` of the archive in place, named `nomeWindows`: its
  // size, and the earlier archive's new name when one was moved aside.
  void Conta(ObservadorAtualizacao& observador, const std::string& nomeWindows) const;

 private:
  std::filesystem::path arquivo_;
  bool existia_ = false;
  std::set<std::string> antes_;
};

}  // namespace tavo
