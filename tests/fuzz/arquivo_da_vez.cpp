/*
 * Keeps one file in a folder made by mkdtemp: the constructor fixes its path, and the file appears
 * only at the first write. The destructor unlinks the file first because rmdir removes only an
 * empty folder.
 */
#include "tests/fuzz/arquivo_da_vez.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tavo::fuzz {

ArquivoDaVez::ArquivoDaVez(const std::string& nome) {
  const char* tmp = std::getenv("TMPDIR");
  std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-fuzz-XXXXXX";
  std::vector<char> texto(modelo.begin(), modelo.end());
  texto.push_back('\0');
  if (!::mkdtemp(texto.data())) throw std::runtime_error("mkdtemp falhou");
  pasta_ = texto.data();
  caminho_ = pasta_ + "/" + nome;
}

ArquivoDaVez::~ArquivoDaVez() {
  ::unlink(caminho_.c_str());
  ::rmdir(pasta_.c_str());
}

void ArquivoDaVez::Escreve(std::string_view conteudo) {
  const int fd = ::open(caminho_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t feito = 0;
  // write may take fewer bytes than asked, so each pass resumes at feito until all are stored.
  while (feito < conteudo.size()) {
    const ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
    if (n <= 0) std::abort();
    feito += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace tavo::fuzz
