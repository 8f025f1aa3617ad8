/*
 * Writes archive bytes through an open descriptor, either at once or through the background
 * writer. EscreveNaPosicao keeps the running position and picks the path; GravaNoDescritor writes
 * at an explicit offset, and only when the whole piece is written tells the flusher and the
 * checker.
 */
#include "backup/kit/descritor_zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "backup/kit/verifica_zip.h"

namespace tavo::kit {

namespace {

constexpr uint64_t kLoteAoDisco = uint64_t{8} << 20;

}  // namespace

bool EscreveNaPosicao(DescritorZip& d, const void* dados, size_t tamanho) {
  if (d.fundo) {
    if (!d.fundo->Envia(dados, tamanho, d.posicao)) return false;
  } else if (GravaNoDescritor(d, static_cast<const unsigned char*>(dados), tamanho, d.posicao) !=
             0) {
    return false;
  }
  // Advances at hand-over, possibly before the bytes are in the file; a failure leaves it
  // unchanged.
  d.posicao += tamanho;
  return true;
}

int GravaNoDescritor(DescritorZip& d, const unsigned char* dados, size_t tamanho,
                     uint64_t deslocamento) {
  size_t escritos = 0;
  while (escritos < tamanho) {
    const ssize_t n = pwrite(d.fd, dados + escritos, tamanho - escritos,
                             static_cast<off_t>(deslocamento + escritos));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (d.erro == 0) d.erro = errno;
      return errno;
    }
    escritos += static_cast<size_t>(n);
  }
  const uint64_t fim = deslocamento + tamanho;
  // Starting from 0, a write ending at 5 MiB starts nothing, one ending at 9 MiB sends 0 to 9 MiB,
  // and the next start comes at 17 MiB.
  if (fim >= d.jaEnviado + kLoteAoDisco) {
    // Only a hint; the flush at the end is what counts.
    sync_file_range(d.fd, static_cast<off_t>(d.jaEnviado), static_cast<off_t>(fim - d.jaEnviado),
                    SYNC_FILE_RANGE_WRITE);
    d.jaEnviado = fim;
  }
  if (d.descarga) d.descarga->Escrito(fim);
  if (d.verificacao) d.verificacao->Escrito(deslocamento, tamanho);
  return 0;
}

void EsperaEscritas(DescritorZip& d) {
  if (d.fundo) {
    const int erro = d.fundo->Espera();
    if (erro != 0 && d.erro == 0) d.erro = erro;
  }
}

}  // namespace tavo::kit
