#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavo {

// The listings of host folders read to find names without regard to letter
// case. To keep a copy of thousands of files cheap, a listing is kept and
// trusted while its folder's identity and modification time stay what they
// were; a listing read too soon after its folder changed is not kept, since
// a second change within the same tick of the file system's clock would go
// unseen. What the file-system service changes itself it reports here
// (Criou, Removeu), which keeps the listing of a folder being filled valid.
// Not for use from several threads.
class ListagensPastas {
 public:
  // The entry of the host folder `pasta` (whose state `estado` was just
  // read) that `nome` stands for without regard to case: the exact
  // spelling when it is there, otherwise the first match in byte order, so
  // that the choice never depends on the folder's order. Nothing when no
  // entry matches or the folder cannot be read.
  std::optional<std::string> Procura(const std::string& pasta, const struct stat& estado,
                                     const std::string& nome);

  // Whether a listing of `pasta` is kept, trusted or not.
  bool Tem(const std::string& pasta) const { return listagens_.count(pasta) > 0; }
  // Whether the kept listing of `pasta` is still valid for its state `estado`.
  bool Confiavel(const std::string& pasta, const struct stat& estado) const;
  // Whether a listing of `pasta` is kept and lacks `nome` in every case.
  bool Falta(const std::string& pasta, const std::string& nome) const;

  // The service itself made or removed `nome` in `pasta`; `antes` is the
  // folder's state read before the change.
  void Criou(const std::string& pasta, const struct stat& antes, const std::string& nome);
  void Removeu(const std::string& pasta, const struct stat& antes, const std::string& nome);
  // The service made the folder `pasta`, empty.
  void CriouPasta(const std::string& pasta);
  // Forgets every listing of `pasta` and below it.
  void EsqueceArvore(const std::string& pasta);

 private:
  struct Listagem {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    struct timespec modificacao {};
    // Upper-case name -> the names on disk.
    std::unordered_multimap<std::string, std::string> nomes;
  };

  void Apaga(std::unordered_map<std::string, Listagem>::iterator it);
  void Atualiza(const std::string& pasta, const struct stat& antes, const std::string& nome,
                bool criou);

  std::unordered_map<std::string, Listagem> listagens_;
  size_t nomesGuardados_ = 0;
};

// Whether the host path `caminho` is the folder `pasta` or lies below it.
bool DentroDe(const std::string& caminho, const std::string& pasta);

// Whether two states are of the same folder, unchanged.
bool MesmaPastaSemMudanca(const struct stat& a, dev_t dispositivo, ino_t inode,
                          const struct timespec& modificacao);

}  // namespace tavo
