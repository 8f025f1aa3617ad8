/*
 * Remembers where a folder written in another case was found, and answers from memory only after
 * checking again the folders where a case was chosen. Guarda fills the map; Procura and
 * EsqueceArvore thin it out.
 */
#include "platform/pastas_outra_caixa.h"

#include <cstddef>
#include <utility>

#include "platform/listagens_pastas.h"

namespace tavo {
namespace {

// A bound on what is remembered, to keep memory small on huge trees.
constexpr size_t kMaximoDePastas = 100000;

// A folder that can no longer be read counts as changed. With no choices to check the answer is
// true.
bool SemMudanca(const std::vector<PastasOutraCaixa::Escolha>& escolhas) {
  for (const auto& e : escolhas) {
    struct stat agora;
    if (::stat(e.pasta.c_str(), &agora) != 0 ||
        !MesmaPastaSemMudanca(agora, e.dispositivo, e.inode, e.modificacao))
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> PastasOutraCaixa::Procura(const std::string& escrito) {
  auto it = pastas_.find(escrito);
  if (it == pastas_.end()) return std::nullopt;
  if (SemMudanca(it->second.escolhas)) return it->second.host;
  pastas_.erase(it);
  return std::nullopt;
}

void PastasOutraCaixa::Guarda(const std::string& escrito, std::string host,
                              std::vector<Escolha> escolhas) {
  // When full, everything is dropped at once; that costs only new walks, since entries can be
  // found again.
  if (pastas_.size() >= kMaximoDePastas) pastas_.clear();
  pastas_[escrito] = Achada{std::move(host), std::move(escolhas)};
}

void PastasOutraCaixa::EsqueceArvore(const std::string& pasta) {
  for (auto it = pastas_.begin(); it != pastas_.end();) {
    // Compared by the folder found on the host, not by the key, which may be spelled in another
    // case.
    if (DentroDe(it->second.host, pasta))
      it = pastas_.erase(it);
    else
      ++it;
  }
}

}  // namespace tavo
