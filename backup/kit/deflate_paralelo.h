#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "backup/kit/fila_tarefas.h"

namespace tavo::kit {

// Large enough that starting every chunk without the previous one's
// history costs well under 1 % of the archive's size, small enough that a
// file of a few megabytes still keeps every thread busy.
inline constexpr size_t kTamanhoTrecho = size_t{1} << 20;

// One chunk of the stream: its bytes before and after deflating, the CRC-32
// of the bytes before, and whether it went out as stored blocks.
struct Trecho {
  uint32_t original = 0;
  uint32_t compactado = 0;
  uint32_t crc = 0;
  bool guardado = false;
};

struct Compactado {
  uint64_t original = 0;
  uint64_t compactado = 0;
  uint32_t crc = 0;  // CRC-32 of the whole input
  std::vector<Trecho> trechos;
};

// Reads the file open at `entrada` to its end and deflates it as one raw
// deflate stream at `nivel` (0 to 9, see CompressorDeTrecho). The input is
// cut into chunks of `tamanhoTrecho` bytes that the threads of `fila` encode
// independently, each from an empty history, compressed or stored; every
// chunk but the last ends on a byte boundary with no final block, the last
// with the final block, so that the chunks joined are one valid stream. `escreve` receives the
// compressed bytes in stream order, in pieces; once a chunk's last piece is
// through, `trechoEntregue` (when given) receives the chunk. At most two
// chunks per thread are held in memory at once, whatever the size of the
// file.
//
// A read error throws ErroKit; what `escreve` or `trechoEntregue` throws is
// passed on once the chunks still being compressed are done.
Compactado DeflateParalelo(int entrada, int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
                           const std::function<void(const unsigned char*, size_t)>& escreve,
                           const std::function<void(const Trecho&)>& trechoEntregue = {});

}  // namespace tavo::kit
