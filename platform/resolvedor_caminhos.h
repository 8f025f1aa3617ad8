#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/mapa_unidades.h"

namespace tavo {

// A Windows path taken apart: its drive and its components, "." and ".."
// already applied.
struct CaminhoWindows {
  char unidade = 0;
  std::vector<std::string> partes;
};

// Takes a Windows path apart. Nothing when it is not a valid path: no drive
// letter, or a name holding a character Windows forbids in names.
std::optional<CaminhoWindows> AnalisaCaminho(std::string_view caminho);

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
// after it.
//
// Finding a name without regard to case means reading its folder. To keep a
// copy of thousands of files cheap, the listings read are kept and trusted
// while the folder's modification time stays what it was; a listing read
// too soon after its folder changed is not kept, since a second change within
// the same tick of the file system's clock would go unseen. What the service
// changes itself it reports here (Criou, Removeu), which keeps the listing of
// a folder being filled valid.
//
// A folder reached through names in another case ("tavo\imagens" for
// Tavo/Imagens) is remembered too, with the folders where a name in another
// case was chosen: while none of them changes, no exact spelling can have
// appeared there, and the folder is found again without walking the path.
// Not for use from several threads.
class ResolvedorCaminhos {
 public:
  explicit ResolvedorCaminhos(MapaUnidades unidades);

  const MapaUnidades& unidades() const { return unidades_; }

  // The host path, or nothing for an invalid path.
  std::optional<std::string> Resolve(std::string_view caminho);
  std::optional<std::string> Resolve(const CaminhoWindows& caminho);
  // The same with what is found there, which spares the callers a second
  // look at the disk.
  std::optional<Localizado> Localiza(std::string_view caminho);
  std::optional<Localizado> Localiza(const CaminhoWindows& caminho);

  // The host path with every name as written, without looking at the disk.
  std::optional<std::string> Exato(const CaminhoWindows& caminho) const;

  // The entry `nome` of the host folder `pasta` (whose state `estado` was
  // just read): the name found without regard to case, or `nome` itself.
  Localizado NaPasta(const std::string& pasta, const struct stat& estado, const std::string& nome);

  // The service itself made or removed `nome` in `pasta`; `antes` is the
  // folder's state read before the change.
  void Criou(const std::string& pasta, const struct stat& antes, const std::string& nome);
  void Removeu(const std::string& pasta, const struct stat& antes, const std::string& nome);
  // The service made the folder `pasta`, empty.
  void CriouPasta(const std::string& pasta);
  // Forgets every listing of `pasta` and below it.
  void EsqueceArvore(const std::string& pasta);
  bool TemListagem(const std::string& pasta) const { return listagens_.count(pasta) > 0; }

 private:
  struct Listagem {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    struct timespec modificacao {};
    // Upper-case name -> the names on disk.
    std::unordered_multimap<std::string, std::string> nomes;
  };

  struct Vigia {
    std::string pasta;
    dev_t dispositivo;
    ino_t inode;
    struct timespec modificacao;
  };
  struct Prefixo {
    std::string host;
    std::vector<Vigia> vigias;
  };

  bool ListagemConfiavel(const std::string& pasta, const struct stat& estado) const;
  bool EmDia(const Prefixo& p) const;
  std::optional<std::string> Procura(const std::string& pasta, const struct stat& estado,
                                     const std::string& nome);
  void Atualiza(const std::string& pasta, const struct stat& antes, const std::string& nome,
                bool criou);

  MapaUnidades unidades_;
  std::unordered_map<std::string, Listagem> listagens_;
  // The Windows form of a folder, as written -> where it was found.
  std::unordered_map<std::string, Prefixo> prefixos_;
  size_t nomesGuardados_ = 0;
};

}  // namespace tavo
