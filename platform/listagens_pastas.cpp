/*
 * Finds names in folders without regard to letter case, keeping each folder's listing in memory
 * under the upper-case form of its names. A listing counts only while the folder's device, inode
 * and modification time match those recorded with it. Procura answers from a matching listing or
 * reads the folder again; Criou and Removeu carry a listing across the program's own changes, and
 * need the folder's state from before the change. nomesGuardados_ must stay equal to the sum of
 * names over all listings.
 */
#include "platform/listagens_pastas.h"

#include <dirent.h>

#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/texto.h"

namespace tavo {
namespace {

// How long after its folder last changed a listing is first trusted. Far
// wider than the tick of any file system's clock.
constexpr time_t kSegundosAteConfiar = 2;
// A bound on the names kept, to keep memory small on huge trees.
constexpr size_t kMaximoDeNomes = 500000;

// Among the spellings that match, the exact one; otherwise the first in
// byte order.
template <class Nomes>
std::optional<std::string> Escolhe(const Nomes& nomes, const std::string& nome) {
  // Points into nomes, so the winner is copied only on return.
  const std::string* melhor = nullptr;
  for (const std::string& candidato : nomes) {
    if (candidato == nome) return candidato;
    if (!melhor || candidato < *melhor) melhor = &candidato;
  }
  if (!melhor) return std::nullopt;
  return *melhor;
}

}  // namespace

bool DentroDe(const std::string& caminho, const std::string& pasta) {
  if (caminho.compare(0, pasta.size(), pasta) != 0) return false;
  // The character after the prefix must be a slash: "/a/b/c" is inside "/a/b", but "/a/bc" is not.
  // A folder ending in a slash, such as the root, needs no such test. A folder counts as inside
  // itself.
  return caminho.size() == pasta.size() || pasta.back() == '/' || caminho[pasta.size()] == '/';
}

bool MesmaPastaSemMudanca(const struct stat& a, dev_t dispositivo, ino_t inode,
                          const struct timespec& modificacao) {
  return a.st_dev == dispositivo && a.st_ino == inode && a.st_mtim.tv_sec == modificacao.tv_sec &&
         a.st_mtim.tv_nsec == modificacao.tv_nsec;
}

bool ListagensPastas::Confiavel(const std::string& pasta, const struct stat& estado) const {
  auto it = listagens_.find(pasta);
  return it != listagens_.end() && MesmaPastaSemMudanca(estado, it->second.dispositivo,
                                                        it->second.inode, it->second.modificacao);
}

// False also when no listing is held, so true means the listing lacks the name. The folder's
// present state is not compared here; Confiavel does that.
bool ListagensPastas::Falta(const std::string& pasta, const std::string& nome) const {
  auto it = listagens_.find(pasta);
  return it != listagens_.end() && it->second.nomes.count(UCase(nome)) == 0;
}

void ListagensPastas::Apaga(std::unordered_map<std::string, Listagem>::iterator it) {
  // The count is taken before the erase, which destroys the listing.
  nomesGuardados_ -= it->second.nomes.size();
  listagens_.erase(it);
}

std::optional<std::string> ListagensPastas::Procura(const std::string& pasta,
                                                    const struct stat& estado,
                                                    const std::string& nome) {
  auto it = listagens_.find(pasta);
  if (it != listagens_.end()) {
    const Listagem& l = it->second;
    if (MesmaPastaSemMudanca(estado, l.dispositivo, l.inode, l.modificacao)) {
      // Several files may differ only in case and share a key, so all of them are gathered for
      // Escolhe.
      auto [ini, fim] = l.nomes.equal_range(UCase(nome));
      std::vector<std::string> nomes;
      for (auto i = ini; i != fim; ++i) nomes.push_back(i->second);
      return Escolhe(nomes, nome);
    }
    Apaga(it);
  }

  // The file system stamps a folder's changes with the system clock.
  struct timespec agora;
  ::clock_gettime(CLOCK_REALTIME, &agora);
  // A second change within the same clock tick would leave the modification time as it was and the
  // listing wrongly valid. With a folder changed at second 100, a reading at 102 is used once and
  // dropped; one at 103 is kept.
  const bool guarda = estado.st_mtim.tv_sec + kSegundosAteConfiar < agora.tv_sec;

  DIR* d = ::opendir(pasta.c_str());
  if (!d) return std::nullopt;
  Listagem l;
  l.dispositivo = estado.st_dev;
  l.inode = estado.st_ino;
  l.modificacao = estado.st_mtim;
  std::vector<std::string> iguais;
  const std::string chave = guarda ? UCase(nome) : std::string();
  while (struct dirent* e = ::readdir(d)) {
    std::string_view nomeNoDisco(e->d_name);
    if (nomeNoDisco == "." || nomeNoDisco == "..") continue;
    if (guarda) {
      std::string maiusculo = UCase(nomeNoDisco);
      if (maiusculo == chave) iguais.emplace_back(nomeNoDisco);
      // Every name is stored, not just the matches, so that later searches for other names need no
      // new reading.
      l.nomes.emplace(std::move(maiusculo), std::string(nomeNoDisco));
    } else if (IgualSemCaixa(nomeNoDisco, nome)) {
      iguais.emplace_back(nomeNoDisco);
    }
  }
  ::closedir(d);
  if (guarda) {
    if (nomesGuardados_ + l.nomes.size() > kMaximoDeNomes) {
      // Past the bound all listings go at once; the answer is unaffected, since iguais holds its
      // own copies.
      listagens_.clear();
      nomesGuardados_ = 0;
    }
    nomesGuardados_ += l.nomes.size();
    listagens_.emplace(pasta, std::move(l));
  }
  return Escolhe(iguais, nome);
}

void ListagensPastas::Atualiza(const std::string& pasta, const struct stat& antes,
                               const std::string& nome, bool criou) {
  auto it = listagens_.find(pasta);
  if (it == listagens_.end()) return;
  Listagem& l = it->second;
  struct stat depois;
  // If the state before the change differs from the recorded one, something else altered the
  // folder too, and the listing cannot be corrected by one name.
  if (!MesmaPastaSemMudanca(antes, l.dispositivo, l.inode, l.modificacao) ||
      ::stat(pasta.c_str(), &depois) != 0 || depois.st_ino != l.inode) {
    Apaga(it);
    return;
  }
  // Taking over the new modification time keeps the listing valid after the program's own change.
  l.modificacao = depois.st_mtim;
  std::string chave = UCase(nome);
  auto [ini, fim] = l.nomes.equal_range(chave);
  for (auto i = ini; i != fim; ++i) {
    // Compared by exact spelling: removing "Nota.txt" must leave "NOTA.TXT" listed. Creating a
    // name already listed adds no duplicate.
    if (i->second == nome) {
      if (!criou) {
        l.nomes.erase(i);
        --nomesGuardados_;
      }
      return;
    }
  }
  if (criou) {
    l.nomes.emplace(std::move(chave), nome);
    ++nomesGuardados_;
  }
}

void ListagensPastas::Criou(const std::string& pasta, const struct stat& antes,
                            const std::string& nome) {
  Atualiza(pasta, antes, nome, true);
}

void ListagensPastas::Removeu(const std::string& pasta, const struct stat& antes,
                              const std::string& nome) {
  Atualiza(pasta, antes, nome, false);
}

void ListagensPastas::CriouPasta(const std::string& pasta) {
  struct stat e;
  if (::stat(pasta.c_str(), &e) != 0) return;
  auto it = listagens_.find(pasta);
  if (it != listagens_.end()) Apaga(it);
  Listagem l;
  l.dispositivo = e.st_dev;
  l.inode = e.st_ino;
  l.modificacao = e.st_mtim;
  // A folder just made is recorded as empty without reading it; with no names, the count stays
  // unchanged.
  listagens_.emplace(pasta, std::move(l));
}

void ListagensPastas::EsqueceArvore(const std::string& pasta) {
  for (auto it = listagens_.begin(); it != listagens_.end();) {
    if (DentroDe(it->first, pasta)) {
      nomesGuardados_ -= it->second.nomes.size();
      // erase returns the next entry, so only the other branch advances.
      it = listagens_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tavo
