#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
// cut into chunks of `tamanhoTrecho` bytes that the threads of `fila` read
// and encode independently, each from an empty history, compressed or
// stored; every chunk but the last ends on a byte boundary with no final
// block, the last with the final block, so that the chunks joined are one
// valid stream. A few chunks more than there are threads are held in memory
// at once, whatever the size of the file: enough that no thread waits for a
// free slot while Le takes the oldest, few enough that little fresh memory
// (each page of which the kernel must clear first) is asked for.
//
// The stream is taken with Le, from one thread, straight out of the chunks'
// own buffers. Once a chunk's last byte has been taken, `trechoEntregue`
// (when given) receives the chunk.
class FluxoDeflate {
 public:
  FluxoDeflate(int entrada, int nivel, size_t tamanhoTrecho, FilaTarefas& fila,
               std::function<void(const Trecho&)> trechoEntregue = {});
  // Stops handing out chunks and waits for those still being encoded.
  ~FluxoDeflate();
  FluxoDeflate(const FluxoDeflate&) = delete;
  FluxoDeflate& operator=(const FluxoDeflate&) = delete;

  // Copies the stream's next bytes, at most `maximo`, into `destino` and
  // returns how many; 0 once the stream is over. A read error throws
  // ErroKit, and so does whatever `trechoEntregue` throws.
  size_t Le(unsigned char* destino, size_t maximo);

  // Once Le has returned 0: the stream as a whole.
  const Compactado& Resultado() const;

 private:
  class Linha;
  std::unique_ptr<Linha> linha_;
};

}  // namespace tavo::kit
