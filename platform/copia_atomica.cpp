#include "platform/copia_atomica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/temporarios_copia.h"

namespace tavo {
namespace {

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
  // Once the size read before has been copied the copy stops, which spares
  // the call that would only report the end.
  bool peloNucleo = estadoOrigem.st_size > 0;
  off_t copiado = 0;
  while (peloNucleo) {
    ssize_t n = ::copy_file_range(de, nullptr, para, nullptr, size_t{1} << 30, 0);
    if (n > 0) {
      copiado += n;
      if (copiado >= estadoOrigem.st_size) return;
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (copiado == 0 &&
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

// The file-mode mask, read without changing it (umask() would, for a moment,
// for every thread). When it cannot be read every bit counts as masked, so
// that the mode is always set explicitly.
mode_t MascaraDoProcesso() {
  static const mode_t mascara = [] {
    mode_t m = 0777;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
      char linha[256];
      unsigned int valor;
      while (std::fgets(linha, sizeof linha, f))
        if (std::sscanf(linha, "Umask: %o", &valor) == 1) m = static_cast<mode_t>(valor);
      std::fclose(f);
    }
    return m;
  }();
  return mascara;
}

}  // namespace

void EscreveCopia(int origem, const struct stat& estado, int para, const struct stat* anterior,
                  const std::string& nomeOrigem, const std::string& nomeAlvo) {
  const mode_t modo = estado.st_mode & 0777;
  CopiaConteudo(origem, para, estado, nomeOrigem, nomeAlvo);
  static const uid_t usuario = ::geteuid();
  static const gid_t grupo = ::getegid();
  if (anterior && (anterior->st_uid != usuario || anterior->st_gid != grupo)) {
    // Only the superuser may give a file away; otherwise it stays ours.
    if (::fchown(para, anterior->st_uid, anterior->st_gid) != 0) {
    }
  }
  // The process's mask may have taken bits away at creation.
  if ((modo & ~MascaraDoProcesso()) != modo && ::fchmod(para, modo) != 0)
    LevantaErroDoSistema(errno, nomeAlvo);
  const struct timespec tempos[2] = {estado.st_atim, estado.st_mtim};
  if (::futimens(para, tempos) != 0) LevantaErroDoSistema(errno, nomeAlvo);
}

namespace {

// A file without a name is given one through its entry under /proc, which
// needs no privilege (linking the descriptor itself does).
bool ProcDisponivel() {
  static const bool sim = ::access("/proc/self/fd", X_OK) == 0;
  return sim;
}

// Gives the unnamed file `fd` the name `destino`; false with errno set.
bool DaNome(int fd, const std::string& destino) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, destino.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The copy onto a name that was free: written without any name, the file
// appears under `alvo` whole, in one step, and a copy that fails (or a
// process that dies) leaves nothing behind. Cheaper than a named temporary
// renamed into place. False when the file system cannot make unnamed files.
bool CopiaSemNome(int origem, const struct stat& estado, const std::string& pasta,
                  const std::string& alvo, const std::string& nomeOrigem,
                  const std::string& nomeAlvo) {
  if (!ProcDisponivel()) return false;
  Descritor para(::open(pasta.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, estado.st_mode & 0777));
  // Not every file system has them; the named temporary then does the job
  // and reports any real fault in the folder.
  if (!para.aberto()) return false;
  EscreveCopia(origem, estado, para.get(), nullptr, nomeOrigem, nomeAlvo);
  if (DaNome(para.get(), alvo)) {
    if (para.Fecha() != 0) {
      const int erro = errno;
      ::unlink(alvo.c_str());
      LevantaErroDoSistema(erro, nomeAlvo);
    }
    return true;
  }
  if (errno != EEXIST) LevantaErroDoSistema(errno, nomeAlvo);
  // The name was taken meanwhile: it is replaced as any existing target,
  // by way of a temporary name.
  std::string temporario;
  for (int tentativa = 0;; ++tentativa) {
    temporario = NomeTemporario(pasta);
    if (DaNome(para.get(), temporario)) break;
    if (errno != EEXIST || tentativa == 100) LevantaErroDoSistema(errno, nomeAlvo);
  }
  if (para.Fecha() != 0 || ::rename(temporario.c_str(), alvo.c_str()) != 0) {
    const int erro = errno;
    ::unlink(temporario.c_str());
    LevantaErroDoSistema(erro, nomeAlvo);
  }
  return true;
}

}  // namespace

void CopiaSubstituindo(int origem, const struct stat& estado, const std::string& pasta,
                       const std::string& alvo, const struct stat* anterior,
                       const std::string& nomeOrigem, const std::string& nomeAlvo) {
  if (!anterior && CopiaSemNome(origem, estado, pasta, alvo, nomeOrigem, nomeAlvo)) return;
  const mode_t modo = estado.st_mode & 0777;
  std::string temporario;
  Descritor para;
  for (int tentativa = 0; !para.aberto(); ++tentativa) {
    temporario = NomeTemporario(pasta);
    para.Troca(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo));
    if (!para.aberto() && (errno != EEXIST || tentativa == 100))
      LevantaErroDoSistema(errno, nomeAlvo);
  }
  try {
    EscreveCopia(origem, estado, para.get(), anterior, nomeOrigem, nomeAlvo);
    if (para.Fecha() != 0) LevantaErroDoSistema(errno, nomeAlvo);
    if (::rename(temporario.c_str(), alvo.c_str()) != 0) LevantaErroDoSistema(errno, nomeAlvo);
  } catch (...) {
    ::unlink(temporario.c_str());
    throw;
  }
}

}  // namespace tavo
