#include "backup/kit/comprime_trecho.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"

namespace tavo::kit {

namespace {

// The largest stored block deflate allows.
constexpr size_t kBlocoGuardado = 65535;

// The trial: a few samples spread over the chunk, each compressed on its own
// at ISA-L's fastest level that still searches for matches. Together they
// cost a few per cent of compressing the chunk; a chunk whose samples do not
// shrink below this share is not worth the full compression.
constexpr size_t kAmostras = 4;
constexpr size_t kTamanhoAmostra = size_t{16} << 10;
constexpr size_t kPercentualQueCompensa = 97;
// Level 1's working memory with room for one token per byte of a sample, so
// a sample is compressed in one block, as with the default's larger room.
constexpr size_t kBufferAmostra = ISAL_DEF_LVL1_SMALL;
static_assert(kBufferAmostra - ISAL_DEF_LVL1_REQ >= ISAL_DEF_LVL1_TOKEN_SIZE * kTamanhoAmostra);

}  // namespace

size_t TamanhoGuardado(size_t tamanho) {
  if (tamanho == 0) return 5;
  return tamanho + 5 * ((tamanho + kBlocoGuardado - 1) / kBlocoGuardado);
}

struct CompressorDeTrecho::Motores {
  isal_zstream isal{};
  isal_zstream amostra{};
  // ISA-L reads its working memory before it writes all of it, so each
  // buffer is zero-filled. The trial's level 1 has a small one of its own;
  // the chunk's level gets the large one only when a chunk is worth
  // compressing, so an encrypted database, whose chunks are all stored,
  // never touches it.
  std::vector<uint8_t> bufferAmostra;
  std::vector<uint8_t> bufferNivel;
  std::vector<uint8_t> saidaAmostra;
  z_stream zlib{};
  bool zlibIniciado = false;

  ~Motores() {
    if (zlibIniciado) deflateEnd(&zlib);
  }
};

CompressorDeTrecho::CompressorDeTrecho(int nivel, size_t tamanhoTrecho)
    : nivel_(std::clamp(nivel, 0, 9)), motores_(std::make_unique<Motores>()) {
  // The output never needs more room than the chunk stored: whatever
  // compresses to more is stored instead.
  capacidadeSaida_ = TamanhoGuardado(tamanhoTrecho);
  if (nivel_ == 0) return;
  saida_.reset(new unsigned char[capacidadeSaida_]);
  motores_->bufferAmostra.resize(kBufferAmostra);
  motores_->saidaAmostra.resize(kTamanhoAmostra);
  if (nivel_ > ISAL_DEF_MAX_LEVEL) {
    if (deflateInit2(&motores_->zlib, nivel_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
      throw std::bad_alloc();
    motores_->zlibIniciado = true;
  }
}

CompressorDeTrecho::~CompressorDeTrecho() = default;

void CompressorDeTrecho::Comprime(const unsigned char* dados, size_t tamanho, bool ultimo) {
  if (tamanho > capacidadeSaida_) throw ErroKit{kZipErroInterno};
  if (nivel_ > 0 && tamanho > 0 && !Incompressivel(dados, tamanho)) {
    const bool coube = nivel_ <= ISAL_DEF_MAX_LEVEL ? ComprimeIsal(dados, tamanho, ultimo)
                                                    : ComprimeZlib(dados, tamanho, ultimo);
    if (coube && tamanhoSaida_ < TamanhoGuardado(tamanho)) {
      guardado_ = false;
      return;
    }
  }
  Guarda(dados, tamanho, ultimo);
}

bool CompressorDeTrecho::Incompressivel(const unsigned char* dados, size_t tamanho) {
  isal_zstream& s = motores_->amostra;
  size_t amostrado = 0;
  size_t comprimido = 0;
  const size_t passo = tamanho / kAmostras;
  for (size_t i = 0; i < kAmostras; ++i) {
    const size_t inicio = i * passo;
    const size_t n = std::min(kTamanhoAmostra, tamanho - inicio);
    if (n == 0) continue;
    // Room for just under the sample's own size: a sample that does not fit
    // did not shrink enough.
    const size_t limite = n * kPercentualQueCompensa / 100;
    isal_deflate_stateless_init(&s);
    s.level = 1;
    s.level_buf = motores_->bufferAmostra.data();
    s.level_buf_size = static_cast<uint32_t>(motores_->bufferAmostra.size());
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.next_in = const_cast<uint8_t*>(dados + inicio);
    s.avail_in = static_cast<uint32_t>(n);
    s.next_out = motores_->saidaAmostra.data();
    s.avail_out = static_cast<uint32_t>(limite);
    const int r = isal_deflate_stateless(&s);
    amostrado += n;
    comprimido += r == COMP_OK ? s.total_out : n;
    // A chunk shorter than the samples together is sampled once, whole.
    if (n == tamanho) break;
  }
  return comprimido * 100 >= amostrado * kPercentualQueCompensa;
}

void CompressorDeTrecho::Guarda(const unsigned char* dados, size_t tamanho, bool ultimo) {
  guardados_ = dados;
  tamanhoGuardados_ = tamanho;
  ultimoGuardado_ = ultimo;
  tamanhoSaida_ = TamanhoGuardado(tamanho);
  guardado_ = true;
}

size_t CompressorDeTrecho::Copia(size_t deslocamento, unsigned char* destino, size_t maximo) const {
  if (deslocamento >= tamanhoSaida_) return 0;
  const size_t n = std::min(maximo, tamanhoSaida_ - deslocamento);
  if (!guardado_) {
    std::memcpy(destino, saida_.get() + deslocamento, n);
    return n;
  }
  // Stored: every block but the last is full, so where a byte of the
  // result falls follows from its offset alone.
  constexpr size_t kCabecalho = 5;
  constexpr size_t kBlocoInteiro = kCabecalho + kBlocoGuardado;
  size_t feito = 0;
  while (feito < n) {
    const size_t onde = deslocamento + feito;
    const size_t inicioDosDados = onde / kBlocoInteiro * kBlocoGuardado;
    const size_t dentro = onde % kBlocoInteiro;
    const size_t tamanhoBloco = std::min(kBlocoGuardado, tamanhoGuardados_ - inicioDosDados);
    if (dentro < kCabecalho) {
      const bool final = ultimoGuardado_ && inicioDosDados + tamanhoBloco == tamanhoGuardados_;
      // BFINAL, BTYPE 00, then padding to the byte boundary; LEN and NLEN.
      const unsigned char cabecalho[kCabecalho] = {
          static_cast<unsigned char>(final ? 1 : 0),
          static_cast<unsigned char>(tamanhoBloco & 0xFF),
          static_cast<unsigned char>(tamanhoBloco >> 8),
          static_cast<unsigned char>(~tamanhoBloco & 0xFF),
          static_cast<unsigned char>((~tamanhoBloco >> 8) & 0xFF)};
      const size_t parte = std::min(kCabecalho - dentro, n - feito);
      std::memcpy(destino + feito, cabecalho + dentro, parte);
      feito += parte;
    } else {
      const size_t noBloco = dentro - kCabecalho;
      const size_t parte = std::min(tamanhoBloco - noBloco, n - feito);
      std::memcpy(destino + feito, guardados_ + inicioDosDados + noBloco, parte);
      feito += parte;
    }
  }
  return n;
}

bool CompressorDeTrecho::ComprimeIsal(const unsigned char* dados, size_t tamanho, bool ultimo) {
  isal_zstream& s = motores_->isal;
  if (motores_->bufferNivel.empty()) motores_->bufferNivel.resize(ISAL_DEF_LVL3_DEFAULT);
  isal_deflate_init(&s);
  s.level = static_cast<uint32_t>(nivel_);
  s.level_buf = motores_->bufferNivel.data();
  s.level_buf_size = static_cast<uint32_t>(motores_->bufferNivel.size());
  // A full flush ends the chunk on a byte boundary with an empty stored
  // block, and no history crosses into the next chunk.
  s.flush = ultimo ? NO_FLUSH : FULL_FLUSH;
  s.end_of_stream = ultimo ? 1 : 0;
  s.next_in = const_cast<uint8_t*>(dados);
  s.avail_in = static_cast<uint32_t>(tamanho);
  s.next_out = saida_.get();
  s.avail_out = static_cast<uint32_t>(capacidadeSaida_);
  if (isal_deflate(&s) != COMP_OK) throw ErroKit{kZipErroInterno};
  tamanhoSaida_ = capacidadeSaida_ - s.avail_out;
  if (ultimo) return s.internal_state.state == ZSTATE_END;
  return s.avail_in == 0 && (s.avail_out != 0 || s.internal_state.state == ZSTATE_NEW_HDR);
}

bool CompressorDeTrecho::ComprimeZlib(const unsigned char* dados, size_t tamanho, bool ultimo) {
  z_stream& z = motores_->zlib;
  if (deflateReset(&z) != Z_OK) throw ErroKit{kZipErroInterno};
  z.next_in = const_cast<Bytef*>(dados);
  z.avail_in = static_cast<uInt>(tamanho);
  z.next_out = saida_.get();
  z.avail_out = static_cast<uInt>(capacidadeSaida_);
  const int r = deflate(&z, ultimo ? Z_FINISH : Z_SYNC_FLUSH);
  tamanhoSaida_ = capacidadeSaida_ - z.avail_out;
  if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) throw ErroKit{kZipErroInterno};
  if (ultimo) return r == Z_STREAM_END;
  // A flush is complete once deflate leaves output room unused.
  return z.avail_in == 0 && z.avail_out != 0;
}

}  // namespace tavo::kit
