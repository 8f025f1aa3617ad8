#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/sistema_arquivos.h"

namespace tavo {

// The tree copy worked out before anything is copied: every step in the
// order the copy takes them (depth first; a folder's target before
// anything below it; a folder's own files after the tree of its
// sub-folders), each with the progress text it shows.
struct PlanoCopia {
  // A sub-folder of the package: the folder whose sub-folders were being
  // walked (its name is what "Lendo a subpasta" shows), its relative path
  // (lower case) and its own full path.
  struct Pasta {
    std::string nomeDoPai;
    std::string relativo;
    std::string origem;
  };
  enum class Tipo : uint8_t { Pasta, Arquivo };
  // A folder step makes the target of `pastas[pasta]` when missing; a file
  // step copies `nome`, a file directly in it.
  struct Passo {
    Tipo tipo;
    uint32_t pasta;
    std::string nome;
  };

  std::vector<Pasta> pastas;
  std::vector<Passo> passos;
  // A failure met while the tree was walked (a folder that cannot be
  // listed, a link that leaves the package): the steps before `passoDaFalha`
  // run, then the step `passoDaFalha` shows its text (when there is one,
  // i.e. it is below passos.size()) and fails with it.
  std::exception_ptr falha;
  size_t passoDaFalha = 0;

  // The step's progress text, as the operator sees it.
  std::string Texto(const Passo& passo) const;
  // The target folder of a folder step or of a file step's folder
  // ("c:\inetpub\wwwroot\" + the relative path).
  std::string PastaAlvo(const Passo& passo) const;
  // A file step's source (its full path) and target file.
  std::string Origem(const Passo& passo) const;
  std::string ArquivoAlvo(const Passo& passo) const;
  // How many steps copy a file (up to the failure, if any).
  size_t Arquivos() const;
};

// Walks the tree below `pasta` (the package folder or a folder below it)
// and gives the plan of its copy into the web root; nothing is changed.
// Relative paths are measured from the package folder below `pastaPrograma`
// (Windows form). A failure of the walk is kept in the plan, at the step
// where it met the copy.
//
// Whoever needs to know beforehand what the copy will replace or create
// reads it here: PastaAlvo of each folder step, ArquivoAlvo of each file
// step.
PlanoCopia PlanejaCopia(SistemaArquivos& fso, const std::string& pastaPrograma, const Pasta& pasta);

}  // namespace tavo
