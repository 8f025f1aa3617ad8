#include "app/copia_privada_banco.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "backup/banco_retido.h"
#include "platform/falha.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Room left in the temporary folder besides the copy: its journal, the
// engine's own temporary files and the rest of the machine.
constexpr uintmax_t kMargem = 16ull << 20;

// What the engine may make beside the copy.
constexpr std::array<const char*, 4> kSufixos = {"", "-journal", "-wal", "-shm"};

[[noreturn]] void FalhaDaCopia(const std::string& texto) {
  Levanta(numero::FalhaDoBanco, "Não foi possível tirar a cópia do banco para o ensaio: " + texto);
}

std::string Erro(int codigo) {
  return std::strerror(codigo);
}

// Every byte of `origem` into `destino`, in the kernel where it can.
// Raw: descriptors of host files the interface never names (the held
// database, a copy in the system's temporary folder), copied in the kernel.
void CopiaBytes(int origem, int destino, uintmax_t tamanho) {
  uintmax_t copiados = 0;
  bool noKernel = true;
  while (copiados < tamanho) {
    const ssize_t n = ::copy_file_range(origem, nullptr, destino, nullptr,
                                        static_cast<size_t>(tamanho - copiados), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      noKernel = false;
      break;
    }
    if (n < 0) FalhaDaCopia(Erro(errno));
    if (n == 0) break;
    copiados += static_cast<uintmax_t>(n);
  }
  if (noKernel) return;
  std::vector<char> bloco(1 << 20);
  for (;;) {
    const ssize_t lidos = ::read(origem, bloco.data(), bloco.size());
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos < 0) FalhaDaCopia(Erro(errno));
    if (lidos == 0) return;
    for (ssize_t feito = 0; feito < lidos;) {
      const ssize_t n = ::write(destino, bloco.data() + feito, static_cast<size_t>(lidos - feito));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FalhaDaCopia(Erro(errno));
      feito += n;
    }
  }
}

// The guard: waits until every writing end of its pipe is closed (this
// process ended, however), then removes the copy, what the engine made
// beside it, and the folder. Only calls that are safe after fork(); the
// paths are made before. The terminal's signals are not for it: a Ctrl+C
// that ends the rehearsal must still leave it to clean up.
[[noreturn]] void Guarda(int leitura, const std::vector<std::string>& arquivos,
                         const std::string& pasta) {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  char c;
  // Raw: a forked guard waiting on a pipe, then removing host files; no service runs here.
  while (::read(leitura, &c, 1) != 0 && errno == EINTR) {
  }
  for (const std::string& arquivo : arquivos) ::unlink(arquivo.c_str());
  ::rmdir(pasta.c_str());
  ::_exit(0);
}

}  // namespace

CopiaPrivadaBanco CopiaPrivadaBanco::Tira(const fs::path& executavel, const fs::path& banco,
                                          const std::string& senha, std::chrono::seconds espera) {
  std::error_code ec;
  fs::path temporaria = fs::temp_directory_path(ec);
  if (ec) temporaria = "/tmp";

  // The guard comes first, the folder after it: a kill between the two
  // must find the guard already waiting. The name is this process's and a
  // random one, and the folder is made by mkdir, which refuses a name
  // that exists.
  CopiaPrivadaBanco copia;
  std::random_device aleatorio;
  char sufixo[64];
  std::snprintf(sufixo, sizeof sufixo, "atualizatavo-ensaio-%ld-%08x%08x",
                static_cast<long>(::getpid()), aleatorio(), aleatorio());
  const std::string pasta = (temporaria / sufixo).string();
  copia.pasta_ = pasta;
  std::vector<std::string> arquivos;
  for (const char* extensao : kSufixos) arquivos.push_back(copia.Caminho().string() + extensao);

  int canal[2];
  if (::pipe2(canal, O_CLOEXEC) != 0) {
    copia.pasta_.clear();
    FalhaDaCopia(Erro(errno));
  }
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(canal[1]);
    Guarda(canal[0], arquivos, pasta);
  }
  ::close(canal[0]);
  if (filho < 0) {
    const int erro = errno;
    ::close(canal[1]);
    copia.pasta_.clear();
    FalhaDaCopia(Erro(erro));
  }
  copia.guarda_ = canal[1];
  copia.guardiao_ = filho;
  // Raw: a private 0700 folder of the system's temporary folder, outside every drive.
  if (::mkdir(pasta.c_str(), 0700) != 0) {
    const int erro = errno;
    // Not ours: the guard must not remove it.
    copia.pasta_.clear();
    ::kill(filho, SIGKILL);
    FalhaDaCopia(pasta + ": " + Erro(erro));
  }

  // Held from before its size is read until the last byte is copied.
  BancoRetido retido = BancoRetido::Retem(executavel, banco, senha, espera);
  // Raw: read without moving the access time (O_NOATIME), on descriptors
  // the copy below needs; the destination refuses a link (O_NOFOLLOW).
  int origem = ::open(banco.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (origem < 0 && errno == EPERM) origem = ::open(banco.c_str(), O_RDONLY | O_CLOEXEC);
  if (origem < 0) FalhaDaCopia(banco.string() + ": " + Erro(errno));
  struct stat st {};
  ::fstat(origem, &st);
  copia.tamanho_ = static_cast<uintmax_t>(st.st_size);

  struct statvfs sv {};
  // Raw: the interface has no free space to tell, least of all outside every drive.
  if (::statvfs(pasta.c_str(), &sv) == 0) {
    const uintmax_t livre = static_cast<uintmax_t>(sv.f_bavail) * sv.f_frsize;
    if (livre < copia.tamanho_ + kMargem) {
      ::close(origem);
      FalhaDaCopia("a pasta temporária " + temporaria.string() + " tem " + std::to_string(livre) +
                   " bytes livres e o banco tem " + std::to_string(copia.tamanho_) +
                   " (escolha outra com TMPDIR).");
    }
  }

  const int destino =
      ::open(copia.Caminho().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (destino < 0) {
    const int erro = errno;
    ::close(origem);
    FalhaDaCopia(copia.Caminho().string() + ": " + Erro(erro));
  }
  try {
    CopiaBytes(origem, destino, copia.tamanho_);
  } catch (...) {
    ::close(origem);
    ::close(destino);
    throw;
  }
  ::close(origem);
  const int fechou = ::close(destino);
  if (fechou != 0) FalhaDaCopia(copia.Caminho().string() + ": " + Erro(errno));
  retido.Solta();
  return copia;
}

CopiaPrivadaBanco::CopiaPrivadaBanco(CopiaPrivadaBanco&& outra) noexcept
    : pasta_(std::move(outra.pasta_)),
      guarda_(std::exchange(outra.guarda_, -1)),
      guardiao_(std::exchange(outra.guardiao_, -1)),
      tamanho_(outra.tamanho_) {
  outra.pasta_.clear();
}

void CopiaPrivadaBanco::Remove() {
  // Raw: the engine's files in the private folder, as the guard removes them.
  if (!pasta_.empty()) {
    for (const char* sufixo : kSufixos) ::unlink((Caminho().string() + sufixo).c_str());
    ::rmdir(pasta_.c_str());
    pasta_.clear();
  }
  // The guard finds nothing left to do, and goes.
  if (guarda_ >= 0) ::close(std::exchange(guarda_, -1));
  if (guardiao_ > 0) {
    while (::waitpid(guardiao_, nullptr, 0) < 0 && errno == EINTR) {
    }
    guardiao_ = -1;
  }
}

CopiaPrivadaBanco::~CopiaPrivadaBanco() {
  Remove();
}

}  // namespace tavo
