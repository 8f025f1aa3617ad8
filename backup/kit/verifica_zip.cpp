#include "backup/kit/verifica_zip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "backup/kit/azip32.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/es_descritor.h"

namespace tavo::kit {

namespace {

[[noreturn]] void NaoConfere() {
  throw ErroKit{kZipNaoConfere};
}

// The container library compares the 32-bit size fields with an unsigned
// long -1 before it reads their zip64 values, which never matches on a
// 64-bit host; the sizes are then taken from the zip64 extra field here.
void LeTamanhosZip64(unz_file_info64& info, const std::vector<unsigned char>& extra) {
  constexpr uint64_t kMarca = 0xFFFFFFFFu;
  auto le = [&](size_t pos, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint64_t{extra[pos + i]} << (8 * i);
    return v;
  };
  const size_t n = std::min<size_t>(extra.size(), info.size_file_extra);
  for (size_t pos = 0; pos + 4 <= n;) {
    const uint64_t id = le(pos, 2);
    const size_t tamanho = static_cast<size_t>(le(pos + 2, 2));
    pos += 4;
    if (pos + tamanho > n) return;
    if (id == 0x0001) {
      size_t campo = pos;
      if (info.uncompressed_size == kMarca && campo + 8 <= pos + tamanho) {
        info.uncompressed_size = le(campo, 8);
        campo += 8;
      }
      if (info.compressed_size == kMarca && campo + 8 <= pos + tamanho)
        info.compressed_size = le(campo, 8);
      return;
    }
    pos += tamanho;
  }
}

struct FechaUnzip {
  unzFile arquivo;
  ~FechaUnzip() { unzClose(arquivo); }
};

// Where the entry's deflated data begins, after the central directory has
// been checked against what was written.
uint64_t InicioDosDados(int fd, const std::string& nomeEntrada, const Compactado& esperado) {
  DescritorZip descritor{fd};
  zlib_filefunc64_def funcoes = FuncoesDoDescritor(descritor);
  unzFile arquivo = unzOpen2_64("", &funcoes);
  if (!arquivo) NaoConfere();
  FechaUnzip fecha{arquivo};

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(arquivo, &global) != UNZ_OK || global.number_entry != 1) NaoConfere();
  if (unzGoToFirstFile(arquivo) != UNZ_OK) NaoConfere();
  unz_file_info64 info{};
  std::vector<char> nome(nomeEntrada.size() + 2);
  std::vector<unsigned char> extra(1024);
  if (unzGetCurrentFileInfo64(arquivo, &info, nome.data(), static_cast<uLong>(nome.size()),
                              extra.data(), static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
    NaoConfere();
  LeTamanhosZip64(info, extra);
  if (info.size_filename != nomeEntrada.size() ||
      nomeEntrada.compare(0, nomeEntrada.size(), nome.data(), info.size_filename) != 0)
    NaoConfere();
  if (info.compression_method != Z_DEFLATED || info.crc != esperado.crc ||
      info.uncompressed_size != esperado.original || info.compressed_size != esperado.compactado)
    NaoConfere();

  int metodo = 0, nivel = 0;
  if (unzOpenCurrentFile2(arquivo, &metodo, &nivel, 1) != UNZ_OK) NaoConfere();
  const uint64_t inicio = unzGetCurrentFileZStreamPos64(arquivo);
  unzCloseCurrentFile(arquivo);
  return inicio;
}

// A chunk's bytes in the file, mapped into memory and already faulted in,
// so that inflate reads them where the file keeps them instead of from a
// copy. The pages are brought in before they are touched, by a call that
// reports a read error as an error (where a touch would end the process),
// and the pages are then the file's own, under no other writer. Where any of
// this is not to be had, `dados` stays null and the bytes are read with
// pread.
class TrechoMapeado {
 public:
  // Nothing is mapped for a negative `fd`.
  TrechoMapeado(int fd, uint64_t deslocamento, uint64_t tamanho) {
    if (fd < 0) return;
    static const uint64_t pagina = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t inicio = deslocamento / pagina * pagina;
    tamanho_ = static_cast<size_t>(deslocamento + tamanho - inicio);
    void* mapa = mmap(nullptr, tamanho_, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(inicio));
    if (mapa == MAP_FAILED) return;
    mapa_ = mapa;
    if (madvise(mapa_, tamanho_, MADV_POPULATE_READ) != 0) return;
    dados = static_cast<const unsigned char*>(mapa_) + (deslocamento - inicio);
  }
  ~TrechoMapeado() {
    if (mapa_) munmap(mapa_, tamanho_);
  }
  TrechoMapeado(const TrechoMapeado&) = delete;
  TrechoMapeado& operator=(const TrechoMapeado&) = delete;

  const unsigned char* dados = nullptr;

 private:
  void* mapa_ = nullptr;
  size_t tamanho_ = 0;
};

}  // namespace

// How a chunk read back from the file ends.
enum class FimDoTrecho : unsigned char {
  kNaoConfere,   // its bytes or its CRC differ, or it ends inside a block
  kEntreBlocos,  // on a block boundary, with no final block: the stream goes on
  kFimDoFluxo,   // with the stream's final block
};

// A chunk's buffers and inflate state (ISA-L's, several times faster than
// zlib's), reused from chunk to chunk. The chunk is inflated from where the
// file keeps it (or, copied, through a small buffer) into a small buffer
// that stays in the processor's cache (the engine keeps the history it needs
// on its own): reading the archive back is then one pass over memory, and
// with every thread checking at once memory is what limits it.
struct ConferenciaDeTrecho {
  static constexpr size_t kTamanhoBuffer = size_t{64} << 10;

  ConferenciaDeTrecho()
      : estado(std::make_unique<inflate_state>()),
        entrada(new unsigned char[kTamanhoBuffer]),
        saida(new unsigned char[kTamanhoBuffer]) {}
  ConferenciaDeTrecho(const ConferenciaDeTrecho&) = delete;
  ConferenciaDeTrecho& operator=(const ConferenciaDeTrecho&) = delete;

  // Whether the chunk at `deslocamento` inflates to exactly its bytes, of
  // its CRC, and how it ends inside the stream; no whole byte may be left
  // over.
  FimDoTrecho Confere(int fd, uint64_t deslocamento, const Trecho& trecho, bool mapeia) {
    // One byte more than expected may come out, so that too long an output
    // shows.
    const uint64_t limite = uint64_t{trecho.original} + 1;
    inflate_state& s = *estado;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_DEFLATE;
    s.avail_in = 0;
    uint64_t lidos = 0;
    uint64_t somados = 0;
    uint32_t crc = 0;
    const TrechoMapeado mapeado(mapeia ? fd : -1, deslocamento, trecho.compactado);
    if (mapeado.dados) {
      s.next_in = const_cast<uint8_t*>(mapeado.dados);
      s.avail_in = trecho.compactado;
      lidos = trecho.compactado;
    }
    for (;;) {
      if (s.avail_in == 0 && lidos < trecho.compactado) {
        const size_t pedido =
            static_cast<size_t>(std::min<uint64_t>(kTamanhoBuffer, trecho.compactado - lidos));
        const ssize_t n =
            pread(fd, entrada.get(), pedido, static_cast<off_t>(deslocamento + lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FimDoTrecho::kNaoConfere;
        s.next_in = entrada.get();
        s.avail_in = static_cast<uint32_t>(n);
        lidos += static_cast<uint64_t>(n);
      }
      s.next_out = saida.get();
      s.avail_out = static_cast<uint32_t>(std::min<uint64_t>(kTamanhoBuffer, limite - somados));
      const uint32_t espaco = s.avail_out;
      const int r = isal_inflate(&s);
      const uint32_t feitos = espaco - s.avail_out;
      crc = crc32_gzip_refl(crc, saida.get(), feitos);
      somados += feitos;
      if (r != ISAL_DECOMP_OK && r != ISAL_END_INPUT) return FimDoTrecho::kNaoConfere;
      if (somados > trecho.original) return FimDoTrecho::kNaoConfere;
      if (s.block_state == ISAL_BLOCK_FINISH) break;
      // Stopped for want of input rather than of room: the chunk is through.
      if (s.avail_in == 0 && lidos == trecho.compactado && s.avail_out != 0) break;
    }
    if (s.avail_in != 0 || lidos != trecho.compactado || somados != trecho.original)
      return FimDoTrecho::kNaoConfere;
    // No whole byte may stay unread; only the padding bits of the last one.
    if (s.tmp_in_size != 0 || s.read_in_length >= 8) return FimDoTrecho::kNaoConfere;
    if (crc != trecho.crc) return FimDoTrecho::kNaoConfere;
    if (s.block_state == ISAL_BLOCK_FINISH) return FimDoTrecho::kFimDoFluxo;
    // Past a stored block the engine already waits in the next header, with
    // nothing of it read.
    const bool entreBlocos = s.block_state == ISAL_BLOCK_NEW_HDR || s.block_state == ISAL_BLOCK_HDR;
    if (!entreBlocos || s.bfinal != 0 || s.read_in_length != 0) return FimDoTrecho::kNaoConfere;
    return FimDoTrecho::kEntreBlocos;
  }

  std::unique_ptr<inflate_state> estado;
  std::unique_ptr<unsigned char[]> entrada;
  std::unique_ptr<unsigned char[]> saida;
};

VerificacaoDoZip::VerificacaoDoZip(int fd, FilaTarefas& fila, FormaDeLeitura forma)
    : fd_(fd), fila_(fila), forma_(forma) {}

VerificacaoDoZip::~VerificacaoDoZip() {
  std::unique_lock<std::mutex> trava(mutex_);
  // The archive is abandoned: what is still queued need not be read.
  falhou_ = true;
  EsperaTodas(trava);
}

void VerificacaoDoZip::Inicio(uint64_t deslocamento) {
  std::lock_guard<std::mutex> trava(mutex_);
  if (temInicio_ || !trechos_.empty()) falhou_ = true;
  temInicio_ = true;
  inicio_ = deslocamento;
  fimDosDados_ = deslocamento;
}

void VerificacaoDoZip::Trecho(const kit::Trecho& trecho) {
  std::unique_lock<std::mutex> trava(mutex_);
  if (!temInicio_) falhou_ = true;
  trechos_.push_back({fimDosDados_, trecho});
  resultados_.push_back(FimDoTrecho::kNaoConfere);
  fimDosDados_ += trecho.compactado;
  EnviaProntos(trava);
}

void VerificacaoDoZip::Escrito(uint64_t deslocamento, uint64_t tamanho) {
  std::unique_lock<std::mutex> trava(mutex_);
  const uint64_t fim = deslocamento + tamanho;
  // The container library goes back only to fill in its headers, before
  // the data; going back over the data (or anything after them) would
  // change what may already have been checked.
  if (temInicio_ && deslocamento < escrito_ && fim > inicio_ && tamanho > 0) falhou_ = true;
  if (fim <= escrito_) return;
  escrito_ = fim;
  EnviaProntos(trava);
}

void VerificacaoDoZip::EnviaProntos(std::unique_lock<std::mutex>& /*trava*/) {
  while (enviados_ < trechos_.size() &&
         trechos_[enviados_].deslocamento + trechos_[enviados_].trecho.compactado <= escrito_)
    Envia(enviados_++);
}

// Called with the lock held; never throws, since the thread that writes
// calls it.
void VerificacaoDoZip::Envia(size_t indice) {
  ++emCurso_;
  try {
    fila_.Envia([this, indice] { Confere(indice); });
  } catch (...) {
    --emCurso_;
    semRecursos_ = true;
  }
}

void VerificacaoDoZip::Confere(size_t indice) {
  std::unique_ptr<ConferenciaDeTrecho> conferencia;
  Lugar lugar{};
  bool confere = false;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    // Once one check has failed, the others need not be made.
    confere = !falhou_ && !semRecursos_;
    if (confere) {
      lugar = trechos_[indice];
      if (!livres_.empty()) {
        conferencia = std::move(livres_.back());
        livres_.pop_back();
      }
    }
  }
  FimDoTrecho fim = FimDoTrecho::kNaoConfere;
  bool faltou = false;
  if (confere) {
    try {
      if (!conferencia) conferencia = std::make_unique<ConferenciaDeTrecho>();
      fim = conferencia->Confere(fd_, lugar.deslocamento, lugar.trecho,
                                 forma_ == FormaDeLeitura::kMapeada);
    } catch (...) {
      faltou = true;
    }
  }
  std::lock_guard<std::mutex> trava(mutex_);
  resultados_[indice] = fim;
  if (fim == FimDoTrecho::kNaoConfere) falhou_ = true;
  if (faltou) semRecursos_ = true;
  if (conferencia) livres_.push_back(std::move(conferencia));
  --emCurso_;
  // Under the lock: the object may be gone as soon as it is released.
  terminou_.notify_all();
}

void VerificacaoDoZip::EsperaTodas(std::unique_lock<std::mutex>& trava) {
  terminou_.wait(trava, [this] { return emCurso_ == 0; });
}

void VerificacaoDoZip::Conclui(const std::string& nomeEntrada, const Compactado& esperado) {
  const uint64_t inicio = InicioDosDados(fd_, nomeEntrada, esperado);
  std::unique_lock<std::mutex> trava(mutex_);
  const size_t n = trechos_.size();
  bool confere = temInicio_ && inicio == inicio_ && n > 0 && n == esperado.trechos.size();
  for (size_t i = 0; confere && i < n; ++i) {
    const kit::Trecho& a = trechos_[i].trecho;
    const kit::Trecho& b = esperado.trechos[i];
    confere = a.original == b.original && a.compactado == b.compactado && a.crc == b.crc;
  }
  // Every write is done: a chunk the writes never reached is read all the
  // same, and found short.
  if (confere)
    while (enviados_ < n) Envia(enviados_++);
  else
    falhou_ = true;
  EsperaTodas(trava);
  if (semRecursos_) throw ErroKit{kZipErroInterno};
  if (falhou_) NaoConfere();
  for (size_t i = 0; i < n; ++i) {
    const FimDoTrecho devido = i + 1 == n ? FimDoTrecho::kFimDoFluxo : FimDoTrecho::kEntreBlocos;
    if (resultados_[i] != devido) NaoConfere();
  }
  uint64_t original = 0;
  uint32_t crc = 0;
  for (const kit::Trecho& trecho : esperado.trechos) {
    crc = static_cast<uint32_t>(
        crc32_combine(crc, trecho.crc, static_cast<z_off_t>(trecho.original)));
    original += trecho.original;
  }
  if (crc != esperado.crc || original != esperado.original) NaoConfere();
}

void VerificaZip(int fd, const std::string& nomeEntrada, const Compactado& esperado,
                 FilaTarefas& fila, FormaDeLeitura forma) {
  VerificacaoDoZip verificacao(fd, fila, forma);
  verificacao.Inicio(InicioDosDados(fd, nomeEntrada, esperado));
  for (const Trecho& trecho : esperado.trechos) verificacao.Trecho(trecho);
  verificacao.Conclui(nomeEntrada, esperado);
}

}  // namespace tavo::kit
