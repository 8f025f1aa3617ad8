#include "tests/support/fotografia_arvore.h"

#include <sys/stat.h>

#include <functional>

#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo::teste {

std::map<std::string, std::string> FotografiaDaArvore(const fs::path& raiz,
                                                      const std::set<std::string>& fora) {
  std::map<std::string, std::string> foto;
  auto registra = [&](const fs::path& p) {
    const std::string nome = fs::relative(p, raiz.parent_path()).string();
    if (fora.count(nome)) return;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return;
    std::string e = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
    // The bytes by their hash: a picture holds whole programs, and a
    // failed comparison must stay short enough to read.
    if (S_ISREG(st.st_mode)) e += " " + std::to_string(std::hash<std::string>{}(LeArquivo(p)));
    foto[nome] = e;
  };
  registra(raiz);
  for (const auto& e : fs::recursive_directory_iterator(raiz)) registra(e.path());
  return foto;
}

}  // namespace tavo::teste
