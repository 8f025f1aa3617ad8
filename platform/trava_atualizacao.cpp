#include "platform/trava_atualizacao.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/falha.h"

namespace tavo {
namespace {

// Never waits at the open: a FIFO put where the lock file goes would hold
// an open for reading until some writer came.
int AbreSemHerdar(const std::filesystem::path& arquivo, int modo) {
  int fd;
  do {
    fd = ::open(arquivo.c_str(), modo | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool TravaSemEsperar(int fd, int tipo) {
  int rc;
  do {
    rc = ::flock(fd, tipo | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

std::filesystem::path TravaAtualizacao::ArquivoDaTrava(const std::filesystem::path& banco) {
  std::filesystem::path trava = banco;
  trava += ".lock";
  return trava;
}

std::optional<TravaAtualizacao> TravaAtualizacao::Tenta(const std::filesystem::path& banco) {
  const std::filesystem::path arquivo = ArquivoDaTrava(banco);
  const int fd = AbreSemHerdar(arquivo, O_RDWR | O_CREAT);
  if (fd < 0) LevantaErroDoSistema(errno, arquivo.string());
  if (TravaSemEsperar(fd, LOCK_EX)) return TravaAtualizacao(fd);
  const int erro = errno;
  ::close(fd);
  if (erro == EWOULDBLOCK) return std::nullopt;
  LevantaErroDoSistema(erro, arquivo.string());
}

bool TravaAtualizacao::Ocupada(const std::filesystem::path& banco) {
  const int fd = AbreSemHerdar(ArquivoDaTrava(banco), O_RDONLY);
  if (fd < 0) return false;
  // A shared lock is refused exactly while someone holds the exclusive one;
  // it is given back at once.
  const bool livre = TravaSemEsperar(fd, LOCK_SH);
  ::close(fd);
  return !livre;
}

TravaAtualizacao::TravaAtualizacao(TravaAtualizacao&& outra) noexcept
    : descritor_(std::exchange(outra.descritor_, -1)) {}

TravaAtualizacao& TravaAtualizacao::operator=(TravaAtualizacao&& outra) noexcept {
  if (this != &outra) {
    if (descritor_ >= 0) ::close(descritor_);
    descritor_ = std::exchange(outra.descritor_, -1);
  }
  return *this;
}

TravaAtualizacao::~TravaAtualizacao() {
  if (descritor_ >= 0) ::close(descritor_);
}

}  // namespace tavo
