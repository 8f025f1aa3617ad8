#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/caminho_windows.h"
#include "platform/listagens_pastas.h"
#include "platform/pastas_outra_caixa.h"

namespace tavo {

// Where a path landed: the host path and, when something is there, its own
// state (a symbolic link not followed).
struct Localizado {
  std::string host;
  bool existe = false;
  struct stat estado {};
  // The state of the folder that holds `host` (links followed), when the
  // lookup had to read it: a caller about to change that folder needs it.
  bool pastaVista = false;
  struct stat estadoPasta {};
};

// Finds where Windows paths land on the host. Each component that exists is
// found without regard to letter case, an exact match first; the first
// component that does not exist keeps its spelling, and so does everything
// after it. The folders' listings and the folders found in another case are
// kept between lookups (ListagensPastas, PastasOutraCaixa), so that the
// service must report here what it changes itself.
// Not for use from several threads.
class ResolvedorCaminhos {
 public:
  Localizado Localiza(const CaminhoWindows& caminho);

  // The entry `nome` of the host folder `pasta` (whose state `estado` was
  // just read): the name found without regard to case, or `nome` itself.
  Localizado NaPasta(const std::string& pasta, const struct stat& estado, const std::string& nome);

  // The service itself made or removed `nome` in `pasta`; `antes` is the
  // folder's state read before the change.
  void Criou(const std::string& pasta, const struct stat& antes, const std::string& nome) {
    listagens_.Criou(pasta, antes, nome);
  }
  void Removeu(const std::string& pasta, const struct stat& antes, const std::string& nome) {
    listagens_.Removeu(pasta, antes, nome);
  }
  // The service made the folder `pasta`, empty.
  void CriouPasta(const std::string& pasta) { listagens_.CriouPasta(pasta); }
  // Forgets all that is kept of `pasta` and below it.
  void EsqueceArvore(const std::string& pasta);
  bool TemListagem(const std::string& pasta) const { return listagens_.Tem(pasta); }

 private:
  class Busca;

  ListagensPastas listagens_;
  PastasOutraCaixa pastasOutraCaixa_;
};

}  // namespace tavo
