#pragma once

#include <cstddef>
#include <memory>

namespace tavo::kit {

// Encodes one chunk of the archive's deflate stream. The chunk starts on a
// byte boundary and, unless it is the last one, ends on one with no final
// block, so that the chunks joined in order are one standard stream.
//
// Level 0 stores the bytes as they are (stored blocks); levels 1 to 3 use
// ISA-L's deflate at that level, about as small as zlib's level 3 at level 3
// and several times faster; levels 4 to 9 use zlib's deflate at that level,
// for whoever trades time for a smaller archive. At every level but 0, a
// chunk that a quick trial on a few samples finds incompressible (encrypted
// pages, for one) is stored without compressing it at all, and so is a
// chunk that deflate made larger than it was.
class CompressorDeTrecho {
 public:
  CompressorDeTrecho(int nivel, size_t tamanhoTrecho);
  ~CompressorDeTrecho();
  CompressorDeTrecho(const CompressorDeTrecho&) = delete;
  CompressorDeTrecho& operator=(const CompressorDeTrecho&) = delete;

  // Encodes `tamanho` bytes (at most the chunk size given above). The
  // bytes must stay as they are until the result has been copied out: a
  // stored chunk is never copied into an output buffer, Copia makes its
  // block headers as it reaches them and takes the rest from the bytes
  // themselves. Throws ErroKit when the deflate engine fails.
  void Comprime(const unsigned char* dados, size_t tamanho, bool ultimo);

  // Copies at most `maximo` bytes of the result of the last Comprime,
  // from `deslocamento` on, into `destino`, and returns how many: fewer
  // only at the result's end, which is TamanhoSaida() bytes long.
  size_t Copia(size_t deslocamento, unsigned char* destino, size_t maximo) const;

  size_t TamanhoSaida() const { return tamanhoSaida_; }
  // Whether the last chunk encoded went out as stored blocks.
  bool Guardado() const { return guardado_; }

 private:
  struct Motores;

  bool Incompressivel(const unsigned char* dados, size_t tamanho);
  void Guarda(const unsigned char* dados, size_t tamanho, bool ultimo);
  bool ComprimeIsal(const unsigned char* dados, size_t tamanho, bool ultimo);
  bool ComprimeZlib(const unsigned char* dados, size_t tamanho, bool ultimo);

  const int nivel_;
  std::unique_ptr<Motores> motores_;
  std::unique_ptr<unsigned char[]> saida_;
  size_t capacidadeSaida_ = 0;
  size_t tamanhoSaida_ = 0;
  bool guardado_ = false;
  // The bytes of a stored chunk, delivered from where they are.
  const unsigned char* guardados_ = nullptr;
  size_t tamanhoGuardados_ = 0;
  bool ultimoGuardado_ = false;
};

// What `tamanho` bytes take as stored blocks, headers included.
size_t TamanhoGuardado(size_t tamanho);

}  // namespace tavo::kit
