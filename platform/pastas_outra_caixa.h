#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavo {

// Folders reached through names written in another letter case
// ("tavo\imagens" for Tavo/Imagens), each remembered with the folders where
// a name in another case was chosen. While none of those changes, no exact
// spelling can have appeared there, and the folder is found again without
// walking its path. Not for use from several threads.
class PastasOutraCaixa {
 public:
  // A folder where a name in another case was chosen, as it was then.
  struct Escolha {
    std::string pasta;
    dev_t dispositivo;
    ino_t inode;
    struct timespec modificacao;
  };

  // Where the folder written as `escrito` (its host path with every name as
  // written) was found, when remembered and still so. An entry that no
  // longer holds is dropped.
  std::optional<std::string> Procura(const std::string& escrito);
  // Drops what is remembered for `escrito`.
  void Esquece(const std::string& escrito) { pastas_.erase(escrito); }
  void Guarda(const std::string& escrito, std::string host, std::vector<Escolha> escolhas);
  // Forgets every folder found at `pasta` or below it.
  void EsqueceArvore(const std::string& pasta);

 private:
  struct Achada {
    std::string host;
    std::vector<Escolha> escolhas;
  };

  std::unordered_map<std::string, Achada> pastas_;
};

}  // namespace tavo
