#include "platform/copia_atomica.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/falha.h"

namespace tavo {
namespace {

class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int get() const { return fd_; }
  int Fecha() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// Errors that belong to the file being written, not to the one being read.
bool ErroDoAlvo(int erro) {
  return erro == ENOSPC || erro == EDQUOT || erro == EFBIG;
}

[[noreturn]] void FalhaNaCopia(int erro, const std::string& nomeOrigem,
                               const std::string& nomeAlvo) {
  LevantaErroDoSistema(erro, ErroDoAlvo(erro) ? nomeAlvo : nomeOrigem);
}

void EscreveTudo(int fd, const char* p, size_t n, const std::string& nomeAlvo) {
  while (n > 0) {
    ssize_t escrito = ::write(fd, p, n);
    if (escrito < 0) {
      if (errno == EINTR) continue;
      LevantaErroDoSistema(errno, nomeAlvo);
    }
    p += escrito;
    n -= static_cast<size_t>(escrito);
  }
}

void CopiaConteudo(int de, int para, const struct stat& estadoOrigem, const std::string& nomeOrigem,
                   const std::string& nomeAlvo) {
  // The kernel copies without bringing the bytes up here where it can. Files
  // that claim to be empty are read plainly instead: pseudo-files report no
  // size and the kernel would copy nothing from them.
  bool peloNucleo = estadoOrigem.st_size > 0;
  bool copiouAlgo = false;
  while (peloNucleo) {
    ssize_t n = ::copy_file_range(de, nullptr, para, nullptr, size_t{1} << 30, 0);
    if (n > 0) {
      copiouAlgo = true;
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (!copiouAlgo &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
         errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
      peloNucleo = false;
      break;
    }
    FalhaNaCopia(errno, nomeOrigem, nomeAlvo);
  }
  std::vector<char> bloco(128 * 1024);
  for (;;) {
    ssize_t n = ::read(de, bloco.data(), bloco.size());
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      LevantaErroDoSistema(errno, nomeOrigem);
    }
    EscreveTudo(para, bloco.data(), static_cast<size_t>(n), nomeAlvo);
  }
}

}  // namespace

void CopiaSubstituindo(const std::string& origem, const std::string& pasta, const std::string& alvo,
                       const struct stat* anterior, const std::string& nomeOrigem,
                       const std::string& nomeAlvo) {
  Descritor de(::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (de.get() < 0) LevantaErroDoSistema(errno, nomeOrigem);
  struct stat estado;
  if (::fstat(de.get(), &estado) != 0) LevantaErroDoSistema(errno, nomeOrigem);

  std::string temporario = pasta;
  if (temporario.back() != '/') temporario += '/';
  temporario += ".~tavo-XXXXXX";
  Descritor para(::mkostemp(temporario.data(), O_CLOEXEC));
  if (para.get() < 0) LevantaErroDoSistema(errno, nomeAlvo);
  try {
    CopiaConteudo(de.get(), para.get(), estado, nomeOrigem, nomeAlvo);
    if (anterior) {
      // Only the superuser may give a file away; otherwise it stays ours.
      if (::fchown(para.get(), anterior->st_uid, anterior->st_gid) != 0) {
      }
    }
    if (::fchmod(para.get(), estado.st_mode & 0777) != 0) LevantaErroDoSistema(errno, nomeAlvo);
    const struct timespec tempos[2] = {estado.st_atim, estado.st_mtim};
    if (::futimens(para.get(), tempos) != 0) LevantaErroDoSistema(errno, nomeAlvo);
    if (para.Fecha() != 0) LevantaErroDoSistema(errno, nomeAlvo);
    if (::rename(temporario.c_str(), alvo.c_str()) != 0) LevantaErroDoSistema(errno, nomeAlvo);
  } catch (...) {
    ::unlink(temporario.c_str());
    throw;
  }
}

}  // namespace tavo
