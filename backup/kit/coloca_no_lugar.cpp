#include "backup/kit/coloca_no_lugar.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"

namespace tavo::kit {

namespace {

// More archives of one name than anyone keeps in one day.
constexpr unsigned kMaximoAfastados = 10000;

// rename that refuses to replace an existing entry: 0 or an errno.
int RenomeiaSemSobrescrever(const std::filesystem::path& de, const std::filesystem::path& para) {
  if (renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int erro = errno;
  if (erro != EINVAL && erro != ENOSYS && erro != ENOTSUP) return erro;
  // File systems without the flag: a hard link refuses an existing name too.
  if (link(de.c_str(), para.c_str()) == 0) {
    unlink(de.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // Neither: look first, which leaves a moment in which another process
  // could create the name.
  struct stat st;
  if (lstat(para.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return rename(de.c_str(), para.c_str()) == 0 ? 0 : errno;
}

bool Existe(const std::filesystem::path& caminho) {
  struct stat st;
  if (lstat(caminho.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  throw ErroKit{ResultadoDaGravacao(errno)};
}

std::filesystem::path AfastaExistente(const std::filesystem::path& destino) {
  for (unsigned n = 1; n <= kMaximoAfastados; ++n) {
    const std::filesystem::path afastado = NomeAfastado(destino, n);
    const int erro = RenomeiaSemSobrescrever(destino, afastado);
    if (erro == 0) return afastado;
    if (erro != EEXIST && erro != ENOTEMPTY) throw ErroKit{ResultadoDaGravacao(erro)};
  }
  throw ErroKit{kZipGravacaoImpossivel};
}

}  // namespace

std::filesystem::path NomeAfastado(const std::filesystem::path& destino, unsigned n) {
  std::filesystem::path nome = destino.stem();
  nome += "." + std::to_string(n);
  nome += destino.extension();
  return destino.parent_path() / nome;
}

void ColocaNoLugar(const std::filesystem::path& temporario, const std::filesystem::path& destino) {
  ColocaNoLugar(
      [&](const std::filesystem::path& nome) { return RenomeiaSemSobrescrever(temporario, nome); },
      destino);
}

void ColocaNoLugar(const std::function<int(const std::filesystem::path&)>& liga,
                   const std::filesystem::path& destino) {
  std::filesystem::path afastado;
  if (Existe(destino)) afastado = AfastaExistente(destino);
  const int erro = liga(destino);
  if (erro != 0) {
    if (!afastado.empty()) RenomeiaSemSobrescrever(afastado, destino);
    throw ErroKit{ResultadoDaGravacao(erro)};
  }
}

void SincronizaPasta(const std::filesystem::path& pasta) {
  const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ErroKit{ResultadoDaGravacao(errno)};
  const int r = fsync(fd);
  const int erro = errno;
  close(fd);
  // Some file systems cannot flush a folder; the rename stands there as it is.
  if (r != 0 && erro != EINVAL) throw ErroKit{ResultadoDaGravacao(erro)};
}

}  // namespace tavo::kit
