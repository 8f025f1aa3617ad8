#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/copias_registradas.h"
#include "app/lista_da_copia.h"

namespace tavo {

// The web files put back as they were before some update runs, in two
// steps so that a restore is whole or changes nothing: Prepara writes every
// file to put back beside its target under a temporary name (a file of
// these names that a killed restore left is removed by the next copy into
// that folder, as the copy's own), and only Aplica puts them in place,
// removes the files and then the empty folders the runs created.
class VoltaDosArquivosWeb {
 public:
  VoltaDosArquivosWeb() = default;
  VoltaDosArquivosWeb(const VoltaDosArquivosWeb&) = delete;
  VoltaDosArquivosWeb& operator=(const VoltaDosArquivosWeb&) = delete;
  // Removes what was prepared and not applied.
  ~VoltaDosArquivosWeb();

  // `execucoes`, newest first: for a file more than one of them changed,
  // the oldest one's state wins. Each run's kept files come from its zip, or
  // from its folder of links when the zip was never finished. A failure
  // (a Falha whose description says why) leaves nothing behind.
  void Prepara(const std::filesystem::path& pastaBackup,
               const std::vector<const CopiaRegistrada*>& execucoes);

  bool Vazia() const { return repostos_.empty() && aRemover_.empty() && pastas_.empty(); }

  struct Resumo {
    size_t repostos = 0, removidos = 0, pastasRemovidas = 0;
  };
  // Puts the prepared files in place and removes what the runs created. A
  // step that fails here is counted out and named in `falhas`.
  Resumo Aplica(std::vector<std::string>& falhas);

 private:
  struct Reposto {
    std::filesystem::path temporario, destino;
  };
  std::vector<Reposto> repostos_;
  std::vector<std::filesystem::path> aRemover_;
  std::vector<std::filesystem::path> pastas_;
};

}  // namespace tavo
