#include "backup/kit/arquivo_zip.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "backup/kit/azip32.h"
#include "backup/kit/coloca_no_lugar.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/fila_tarefas.h"
#include "backup/kit/grava_zip.h"
#include "backup/kit/verifica_zip.h"

namespace tavo::kit {

namespace {

struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) close(fd);
  }
};

// The temporary archive: removed when the object goes unless it was put in
// place.
struct Temporario {
  std::string caminho;
  int fd = -1;
  bool colocado = false;
  ~Temporario() {
    if (fd >= 0) close(fd);
    if (!caminho.empty() && !colocado) unlink(caminho.c_str());
  }
};

void Escreve(const PedidoZip& pedido) {
  Descritor origem;
  origem.fd = open(pedido.origem.c_str(), O_RDONLY | O_CLOEXEC);
  if (origem.fd < 0) throw ErroKit{ResultadoDaLeitura(errno)};
  struct stat st;
  if (fstat(origem.fd, &st) != 0) throw ErroKit{ResultadoDaLeitura(errno)};
  if (!S_ISREG(st.st_mode)) throw ErroKit{kZipOrigemIlegivel};
  posix_fadvise(origem.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::string nomeEntrada = pedido.origem.filename().string();
  if (nomeEntrada.empty()) throw ErroKit{kZipOrigemIlegivel};

  Temporario temporario;
  temporario.caminho = pedido.destino.string() + ".XXXXXX.tmp";
  // Created with mode 0600 whatever the umask.
  temporario.fd = mkostemps(temporario.caminho.data(), 4, O_CLOEXEC);
  if (temporario.fd < 0) {
    const int erro = errno;
    temporario.caminho.clear();
    throw ErroKit{ResultadoDaGravacao(erro)};
  }

  FilaTarefas fila(LinhasDaMaquina());
  const Compactado compactado =
      GravaZip(origem.fd, {nomeEntrada, st.st_mtime, static_cast<uint64_t>(st.st_size)},
               pedido.nivel, fila, temporario.fd);

  // The flush to disk and the check run side by side: the check reads back
  // the very pages the flush writes out, and both are over before the archive
  // is renamed into place.
  int erroDescarga = 0;
  std::thread descarga([&] {
    if (fsync(temporario.fd) != 0) erroDescarga = errno;
  });
  try {
    VerificaZip(temporario.fd, nomeEntrada, compactado, fila);
  } catch (...) {
    descarga.join();
    throw;
  }
  descarga.join();
  if (erroDescarga != 0) throw ErroKit{ResultadoDaGravacao(erroDescarga)};
  const int fd = temporario.fd;
  temporario.fd = -1;
  if (close(fd) != 0) throw ErroKit{ResultadoDaGravacao(errno)};

  ColocaNoLugar(temporario.caminho, pedido.destino);
  temporario.colocado = true;
  const std::filesystem::path pasta = pedido.destino.parent_path();
  SincronizaPasta(pasta.empty() ? "." : pasta);
}

}  // namespace

int16_t EscreveArquivoZip(const PedidoZip& pedido) {
  try {
    Escreve(pedido);
    return kZipOk;
  } catch (const ErroKit& erro) {
    return erro.resultado;
  } catch (...) {
    // Memory or threads ran out.
    return kZipErroInterno;
  }
}

}  // namespace tavo::kit
