#pragma once

#include <filesystem>
#include <string>

namespace tavo::teste {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class PastaTemporaria {
 public:
  PastaTemporaria();
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return caminho_ / p; }

 private:
  std::filesystem::path caminho_;
};

// Writes bytes to a file, creating its folders.
void EscreveArquivo(const std::filesystem::path& arquivo, const std::string& bytes);
std::string LeArquivo(const std::filesystem::path& arquivo);

}  // namespace tavo::teste
