#pragma once

#include <cstddef>
#include <cstdint>

#include "backup/kit/descarga_antecipada.h"
#include "backup/kit/escrita_em_fundo.h"

namespace tavo::kit {

class VerificacaoDoZip;

// An archive being written through a file the caller has already opened, so
// that the archive is written and read back through the very descriptor
// that was created for it, and flushed with it. The first errno met is kept
// for the caller.
//
// Writing also starts the disk's write-back of each few megabytes as they
// are written and, when `descarga` is set, tells it how far the file is
// written, so that the final flush has little left to wait for.
//
// When `verificacao` is set, it is told of every write done, so that it can
// read each chunk back as soon as the chunk is in the file.
//
// When `fundo` is set, the writes are handed to it and done on its thread
// (through GravaNoDescritor); a failed write then shows at the next write or
// once `fundo` has been waited for, and `erro` may be read only after that.
struct DescritorZip {
  int fd = -1;
  uint64_t posicao = 0;
  int erro = 0;
  uint64_t jaEnviado = 0;  // bytes before this offset are on their way to disk
  DescargaAntecipada* descarga = nullptr;
  VerificacaoDoZip* verificacao = nullptr;
  EscritaEmFundo* fundo = nullptr;
};

// Writes `tamanho` bytes at the current position, or hands them to `fundo`,
// and moves the position past them; false once a write has failed.
bool EscreveNaPosicao(DescritorZip& descritor, const void* dados, size_t tamanho);

// Writes the piece at `deslocamento` as described above: 0 or an errno.
int GravaNoDescritor(DescritorZip& descritor, const unsigned char* dados, size_t tamanho,
                     uint64_t deslocamento);

// What is read back, or the size, must include every write handed over:
// waits for `fundo`, keeping its errno.
void EsperaEscritas(DescritorZip& descritor);

}  // namespace tavo::kit
