#include "backup/kit/temporario_zip.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "backup/kit/azip32.h"
#include "backup/kit/coloca_no_lugar.h"
#include "backup/kit/erro_kit.h"

namespace tavo::kit {

namespace {

constexpr char kSufixo[] = ".tmp";
constexpr size_t kLetrasUnicas = 6;  // mkostemps' XXXXXX

// "<archive>.zip.XXXXXX.tmp", as the named temporary archive is called.
bool EhNomeDeTemporario(const std::string& nome) {
  const size_t sufixo = sizeof kSufixo - 1;
  const size_t cauda = 1 + kLetrasUnicas + sufixo;
  if (nome.size() <= cauda + 4 || nome.compare(nome.size() - sufixo, sufixo, kSufixo) != 0)
    return false;
  const size_t letras = nome.size() - sufixo - kLetrasUnicas;
  for (size_t i = letras; i < letras + kLetrasUnicas; ++i)
    if (!std::isalnum(static_cast<unsigned char>(nome[i]))) return false;
  if (nome[letras - 1] != '.') return false;
  std::string extensao = nome.substr(letras - 5, 4);
  for (char& c : extensao) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extensao == ".zip";
}

bool MesmoArquivo(int fd, int pasta, const char* nome) {
  struct stat aberto, nomeado;
  return fstat(fd, &aberto) == 0 && fstatat(pasta, nome, &nomeado, AT_SYMLINK_NOFOLLOW) == 0 &&
         aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino;
}

// Links the unnamed file open at `fd` at `destino`; 0 or an errno, EEXIST
// when the name is taken (a link never replaces).
int LigaSemNome(int fd, const std::filesystem::path& destino) {
  const std::string proprio = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proprio.c_str(), AT_FDCWD, destino.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  const int erro = errno;
  if (erro != ENOENT) return erro;
  // No /proc: the descriptor itself, which needs the privilege root has.
  if (linkat(fd, "", AT_FDCWD, destino.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EPERM ? erro : errno;
}

}  // namespace

TemporarioZip::TemporarioZip(const std::filesystem::path& destino, FormaTemporario forma)
    : destino_(destino) {
  if (forma == FormaTemporario::SemNomeSePossivel) {
    const std::filesystem::path pasta = destino.parent_path();
    fd_ = open(pasta.empty() ? "." : pasta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // The mode given to open passes through the umask.
      if (fchmod(fd_, 0600) != 0) throw ErroKit{ResultadoDaGravacao(errno)};
      return;
    }
    // File systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw ErroKit{ResultadoDaGravacao(errno)};
  }
  CriaComNome();
}

void TemporarioZip::CriaComNome() {
  for (;;) {
    std::string caminho = destino_.string() + "." + std::string(kLetrasUnicas, 'X') + kSufixo;
    // Created with mode 0600 whatever the umask.
    const int fd = mkostemps(caminho.data(), sizeof kSufixo - 1, O_CLOEXEC);
    if (fd < 0) throw ErroKit{ResultadoDaGravacao(errno)};
    fd_ = fd;
    caminho_ = caminho;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) throw ErroKit{ResultadoDaGravacao(errno)};
    // Another run's clean-up may have taken the file for abandoned between
    // its creation and the lock; then make another.
    if (MesmoArquivo(fd_, AT_FDCWD, caminho_.c_str())) return;
    close(fd_);
    fd_ = -1;
    caminho_.clear();
  }
}

TemporarioZip::~TemporarioZip() {
  if (fd_ >= 0) close(fd_);
  if (!caminho_.empty() && !colocado_) unlink(caminho_.c_str());
}

void TemporarioZip::ColocaNoLugar() {
  // Named, the file keeps its lock until it has left its temporary name, so
  // that no clean-up takes it for abandoned on the way.
  if (TemNome())
    kit::ColocaNoLugar(caminho_, destino_);
  else
    kit::ColocaNoLugar([this](const std::filesystem::path& nome) { return LigaSemNome(fd_, nome); },
                       destino_);
  colocado_ = true;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw ErroKit{ResultadoDaGravacao(errno)};
  const std::filesystem::path pasta = destino_.parent_path();
  SincronizaPasta(pasta.empty() ? "." : pasta);
}

void RemoveTemporariosAbandonados(const std::filesystem::path& pasta) {
  const int dfd = open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* dir = fdopendir(dfd);
  if (!dir) {
    close(dfd);
    return;
  }
  while (const dirent* entrada = readdir(dir)) {
    if (entrada->d_type != DT_REG && entrada->d_type != DT_UNKNOWN) continue;
    if (!EhNomeDeTemporario(entrada->d_name)) continue;
    const int fd = openat(dfd, entrada->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Its writer holds the lock while it lives; taking it means none does,
    // and holding it while the name is checked and removed keeps a new
    // writer from adopting the file meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        MesmoArquivo(fd, dfd, entrada->d_name))
      unlinkat(dfd, entrada->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

}  // namespace tavo::kit
