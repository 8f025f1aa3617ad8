/*
 * Lets minizip read an archive through a descriptor that is already open. The DescritorZip serves
 * as both the opaque pointer and the stream, and its position stands in for a file offset: seeking
 * only changes that field, and reading uses pread from it. Whatever depends on the file's
 * contents, its size or the kept errno first waits for the writes handed to the background.
 */
#include "backup/kit/es_descritor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavo::kit {

namespace {

DescritorZip& Descritor(voidpf opaco) {
  return *static_cast<DescritorZip*>(opaco);
}

// Name and mode are ignored; returning the non-null opaque pointer tells minizip that the open
// succeeded.
voidpf ZCALLBACK Abre(voidpf opaco, const void* /*nome*/, int /*modo*/) {
  return opaco;
}

uLong ZCALLBACK Le(voidpf opaco, voidpf, void* destino, uLong tamanho) {
  DescritorZip& d = Descritor(opaco);
  EsperaEscritas(d);
  uLong lidos = 0;
  while (lidos < tamanho) {
    const ssize_t n = pread(d.fd, static_cast<char*>(destino) + lidos, tamanho - lidos,
                            static_cast<off_t>(d.posicao));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (d.erro == 0) d.erro = errno;
      break;
    }
    // End of file gives a short count and leaves the errno alone, so Erro tells it apart from a
    // failed read.
    if (n == 0) break;
    lidos += static_cast<uLong>(n);
    d.posicao += static_cast<uint64_t>(n);
  }
  return lidos;
}

// The reader never writes.
uLong ZCALLBACK Escreve(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T ZCALLBACK Posicao(voidpf opaco, voidpf) {
  return Descritor(opaco).posicao;
}

long ZCALLBACK Posiciona(voidpf opaco, voidpf, ZPOS64_T deslocamento, int origem) {
  DescritorZip& d = Descritor(opaco);
  switch (origem) {
    case ZLIB_FILEFUNC_SEEK_SET:
      d.posicao = deslocamento;
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      // The offset is unsigned, so a backward move relies on wraparound: from 100, adding 2^64 -
      // 10 gives 90.
      d.posicao += deslocamento;
      return 0;
    case ZLIB_FILEFUNC_SEEK_END: {
      EsperaEscritas(d);
      struct stat st;
      if (fstat(d.fd, &st) != 0) {
        if (d.erro == 0) d.erro = errno;
        return -1;
      }
      d.posicao = static_cast<uint64_t>(st.st_size) + deslocamento;
      return 0;
    }
    default:
      return -1;
  }
}

// The descriptor belongs to the caller.
int ZCALLBACK Fecha(voidpf, voidpf) {
  return 0;
}

int ZCALLBACK Erro(voidpf opaco, voidpf) {
  DescritorZip& d = Descritor(opaco);
  EsperaEscritas(d);
  return d.erro;
}

}  // namespace

zlib_filefunc64_def FuncoesDoDescritor(DescritorZip& descritor) {
  zlib_filefunc64_def f{};
  f.zopen64_file = Abre;
  f.zread_file = Le;
  f.zwrite_file = Escreve;
  f.ztell64_file = Posicao;
  f.zseek64_file = Posiciona;
  f.zclose_file = Fecha;
  f.zerror_file = Erro;
  // Only the address is kept, so the descriptor must outlive every use of these functions.
  f.opaque = &descritor;
  return f;
}

}  // namespace tavo::kit
