#include "platform/mapa_unidades.h"

#include <cctype>
#include <system_error>

namespace tavo {
namespace {

char Maiuscula(char letra) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letra)));
}

// The folder without a trailing separator (the host's root stays "/").
std::filesystem::path Normaliza(const std::filesystem::path& p) {
  std::filesystem::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// How many components of `caminho` the folder `pasta` covers, when it holds
// it; -1 otherwise.
int Cobertura(const std::filesystem::path& pasta, const std::filesystem::path& caminho,
              std::filesystem::path& resto) {
  auto p = pasta.begin();
  auto c = caminho.begin();
  int n = 0;
  for (; p != pasta.end(); ++p, ++c, ++n) {
    if (p->empty()) continue;
    if (c == caminho.end() || *p != *c) return -1;
  }
  resto.clear();
  for (; c != caminho.end(); ++c)
    if (!c->empty()) resto /= *c;
  return n;
}

}  // namespace

MapaUnidades::MapaUnidades() {
  pastas_['C'] = "/";
  pastas_['Z'] = "/";
}

void MapaUnidades::Define(char letra, std::filesystem::path pastaHost) {
  char l = Maiuscula(letra);
  if (l < 'A' || l > 'Y') return;
  pastas_[l] = Normaliza(pastaHost);
}

std::optional<std::filesystem::path> MapaUnidades::Pasta(char letra) const {
  auto it = pastas_.find(Maiuscula(letra));
  if (it == pastas_.end()) return std::nullopt;
  return it->second;
}

std::string MapaUnidades::ParaWindows(const std::filesystem::path& caminhoHost) const {
  const std::filesystem::path caminho = Normaliza(caminhoHost);
  char melhor = 'Z';
  int melhorCobertura = -1;
  std::filesystem::path melhorResto = caminho.relative_path();
  for (const auto& [letra, pasta] : pastas_) {
    if (letra == 'Z') continue;
    // A drive folder reached through a symbolic link is matched in both
    // forms, since the running executable is always reported resolved.
    std::error_code ec;
    std::filesystem::path formas[] = {pasta,
                                      Normaliza(std::filesystem::weakly_canonical(pasta, ec))};
    for (const auto& forma : formas) {
      if (forma.empty()) continue;
      std::filesystem::path resto;
      int n = Cobertura(forma, caminho, resto);
      if (n > melhorCobertura) {
        melhor = letra;
        melhorCobertura = n;
        melhorResto = resto;
      }
    }
  }
  std::string r(1, melhor);
  r += ":\\";
  bool primeiro = true;
  for (const auto& parte : melhorResto) {
    if (parte.empty()) continue;
    if (!primeiro) r += '\\';
    r += parte.string();
    primeiro = false;
  }
  return r;
}

}  // namespace tavo
