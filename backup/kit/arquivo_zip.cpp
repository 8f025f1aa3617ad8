#include "backup/kit/arquivo_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/fila_tarefas.h"
#include "backup/kit/grava_zip.h"
#include "backup/kit/temporario_zip.h"
#include "backup/kit/verifica_zip.h"

namespace tavo::kit {

namespace {

struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) close(fd);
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

  RemoveTemporariosAbandonados(pedido.destino.parent_path());
  TemporarioZip temporario(pedido.destino, pedido.temporario);

  FilaTarefas fila(LinhasDisponiveis());
  // Reads the chunks back while the archive is written; declared after the
  // threads it uses, so that it is gone before them.
  VerificacaoDoZip verificacao(temporario.Descritor(), fila);
  const Compactado compactado =
      GravaZip(origem.fd, {nomeEntrada, st.st_mtime, static_cast<uint64_t>(st.st_size)},
               pedido.nivel, fila, temporario.Descritor(), &verificacao);

  // The flush to disk and the rest of the check run side by side: the check
  // reads back the very pages the flush writes out, and both are over before
  // the archive is put in place.
  int erroDescarga = 0;
  std::thread descarga([&] {
    if (fsync(temporario.Descritor()) != 0) erroDescarga = errno;
  });
  try {
    verificacao.Conclui(nomeEntrada, compactado);
  } catch (...) {
    descarga.join();
    throw;
  }
  descarga.join();
  if (erroDescarga != 0) throw ErroKit{ResultadoDaGravacao(erroDescarga)};
  temporario.ColocaNoLugar();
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
