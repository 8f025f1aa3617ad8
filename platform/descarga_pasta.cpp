#include "platform/descarga_pasta.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descritor.h"
#include "platform/falha.h"

namespace tavo {

void DescarregaPasta(const std::filesystem::path& pasta, const std::string& nome) {
  Descritor fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.aberto()) LevantaErroDoSistema(errno, nome);
  if (::fsync(fd.get()) != 0) LevantaErroDoSistema(errno, nome);
}

void DescarregaPastaSePuder(const std::filesystem::path& pasta) {
  Descritor fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.aberto()) (void)::fsync(fd.get());
}

}  // namespace tavo
