#include "platform/temporarios_copia.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace tavo {
namespace {

constexpr std::string_view kPrefixo = ".~tavo-";

// Digits only, at least one; false otherwise.
bool SoDigitos(std::string_view s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

long ComoNumero(std::string_view s) {
  long n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// When the process `processo` began, in seconds since the epoch; nothing
// when it cannot be told.
std::optional<double> InicioDoProcesso(long processo) {
  static const std::optional<long> boot = []() -> std::optional<long> {
    std::FILE* f = std::fopen("/proc/stat", "re");
    if (!f) return std::nullopt;
    char linha[256];
    std::optional<long> r;
    long valor;
    while (std::fgets(linha, sizeof linha, f))
      if (std::sscanf(linha, "btime %ld", &valor) == 1) r = valor;
    std::fclose(f);
    return r;
  }();
  static const long tiques = ::sysconf(_SC_CLK_TCK);
  if (!boot || tiques <= 0) return std::nullopt;
  char caminho[64];
  std::snprintf(caminho, sizeof caminho, "/proc/%ld/stat", processo);
  std::FILE* f = std::fopen(caminho, "re");
  if (!f) return std::nullopt;
  char texto[1024];
  const size_t lido = std::fread(texto, 1, sizeof texto - 1, f);
  std::fclose(f);
  texto[lido] = '\0';
  // The command's name, in parentheses, may hold blanks and parentheses:
  // the fields are counted from the last ')'. The start is field 22.
  const char* p = std::strrchr(texto, ')');
  if (!p) return std::nullopt;
  int campo = 2;
  unsigned long long inicio = 0;
  for (const char* c = p + 1; *c; ++c) {
    if (*c != ' ') continue;
    if (++campo == 22) {
      if (std::sscanf(c + 1, "%llu", &inicio) != 1) return std::nullopt;
      return static_cast<double>(*boot) + static_cast<double>(inicio) / tiques;
    }
  }
  return std::nullopt;
}

// Whether the copy that wrote a temporary last changed at `escrito` may
// still be running in `processo`.
bool EscritorVivo(long processo, const struct timespec& escrito) {
  if (processo == static_cast<long>(::getpid())) return true;
  if (processo <= 0) return false;
  if (::kill(static_cast<pid_t>(processo), 0) != 0 && errno == ESRCH) return false;
  auto inicio = InicioDoProcesso(processo);
  // Unknown: better a leftover than a live copy's file gone. The start is
  // known to the clock tick and the boot time to the second.
  if (!inicio) return true;
  return *inicio <= static_cast<double>(escrito.tv_sec) + 2.0;
}

}  // namespace

unsigned long NumeroDeTemporario() {
  static std::atomic<unsigned long> contador{0};
  return contador.fetch_add(1);
}

std::string NomeDoTemporario(unsigned long numero) {
  // Asked once, and again in a child after fork: the copies of a batch ask
  // for thousands of names.
  static std::atomic<long> processo{[] {
    ::pthread_atfork(nullptr, nullptr, [] { processo = static_cast<long>(::getpid()); });
    return static_cast<long>(::getpid());
  }()};
  char nome[64];
  std::snprintf(nome, sizeof nome, "%.*s%ld-%lu", static_cast<int>(kPrefixo.size()),
                kPrefixo.data(), processo.load(), numero);
  return nome;
}

std::string NomeDeTemporario() {
  return NomeDoTemporario(NumeroDeTemporario());
}

std::string NomeTemporario(const std::string& pasta) {
  std::string r = pasta;
  if (r.empty() || r.back() != '/') r += '/';
  r += NomeDeTemporario();
  return r;
}

bool EhTemporarioDaCopia(const std::string& nome, long& processo) {
  std::string_view s(nome);
  if (s.substr(0, kPrefixo.size()) != kPrefixo) return false;
  s.remove_prefix(kPrefixo.size());
  const size_t traco = s.find('-');
  if (traco == std::string_view::npos || !SoDigitos(s.substr(0, traco)) ||
      !SoDigitos(s.substr(traco + 1)))
    return false;
  processo = ComoNumero(s.substr(0, traco));
  return true;
}

namespace {

// The work of RemoveTemporariosAbandonados; `lida` tells whether the folder
// could be read at all.
bool Remove(const std::string& pasta, bool& lida) {
  DIR* d = ::opendir(pasta.c_str());
  lida = d != nullptr;
  if (!d) return false;
  const int fd = ::dirfd(d);
  bool removeu = false;
  while (struct dirent* e = ::readdir(d)) {
    long processo;
    if (e->d_name[0] != '.' || !EhTemporarioDaCopia(e->d_name, processo)) continue;
    struct stat estado;
    if (::fstatat(fd, e->d_name, &estado, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(estado.st_mode))
      continue;
    // The change time, which no one can set back (the copy gives the
    // temporary its source's modification time).
    if (EscritorVivo(processo, estado.st_ctim)) continue;
    // A leftover that cannot be removed is no reason to stop the copy.
    if (::unlinkat(fd, e->d_name, 0) == 0) removeu = true;
  }
  ::closedir(d);
  return removeu;
}

}  // namespace

bool RemoveTemporariosAbandonados(const std::string& pasta) {
  bool lida;
  return Remove(pasta, lida);
}

bool TemporariosAbandonados::RemoveUmaVez(const std::string& pasta) {
  if (vistas_.count(pasta)) return false;
  bool lida;
  const bool removeu = Remove(pasta, lida);
  // A folder that is not there yet is looked at again once it is.
  if (lida) vistas_.insert(pasta);
  return removeu;
}

}  // namespace tavo
