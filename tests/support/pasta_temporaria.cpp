/*
 * Gives tests a private folder on disk and whole-file reading and writing. The constructor makes
 * the folder and the destructor deletes it; the two file functions stand alone and throw when a
 * file cannot be opened or written.
 */
#include "tests/support/pasta_temporaria.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tavo::teste {

PastaTemporaria::PastaTemporaria() {
  std::string modelo = (std::filesystem::temp_directory_path() / "tavo-teste-XXXXXX").string();
  // mkdtemp replaces the six X characters inside this buffer, so modelo holds the real name only
  // after the call.
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
  caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
  // The error_code overloads keep the destructor from throwing on a file system error.
  std::error_code ec;
  // Tests leave read-only files behind; make everything writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(caminho_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before increment descends, so a locked folder can be entered; increment then resets ec,
    // so one refused entry does not end the walk. With nofollow, a link's target outside the
    // folder keeps its mode.
    std::filesystem::permissions(
        it->path(), std::filesystem::perms::owner_all,
        std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
  }
  std::filesystem::remove_all(caminho_, ec);
}

void EscreveArquivo(const std::filesystem::path& arquivo, const std::string& bytes) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("não foi possível escrever " + arquivo.string());
}

std::string LeArquivo(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) throw std::runtime_error("não foi possível ler " + arquivo.string());
  // Raw stream iterators keep whitespace and zero bytes; an empty file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace tavo::teste
