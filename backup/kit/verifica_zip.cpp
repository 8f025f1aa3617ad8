#include "backup/kit/verifica_zip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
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

// A chunk's buffers and inflate state (ISA-L's, several times faster than
// zlib's), reused from chunk to chunk. The chunk passes through small
// buffers that stay in the processor's cache (the engine keeps the history
// it needs on its own): reading the archive back is then one pass over
// memory, and with every thread checking at once memory is what limits it.
struct ConferenciaDeTrecho {
  static constexpr size_t kTamanhoBuffer = size_t{64} << 10;

  ConferenciaDeTrecho()
      : estado(std::make_unique<inflate_state>()),
        entrada(new unsigned char[kTamanhoBuffer]),
        saida(new unsigned char[kTamanhoBuffer]) {}
  ConferenciaDeTrecho(const ConferenciaDeTrecho&) = delete;
  ConferenciaDeTrecho& operator=(const ConferenciaDeTrecho&) = delete;

  // True when the chunk at `deslocamento` inflates to exactly its bytes and,
  // inside the stream, ends on a block boundary with no final block; the last
  // chunk must end the stream, with no byte to spare.
  bool Confere(int fd, uint64_t deslocamento, const Trecho& trecho, bool ultimo) {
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
    for (;;) {
      if (s.avail_in == 0 && lidos < trecho.compactado) {
        const size_t pedido =
            static_cast<size_t>(std::min<uint64_t>(kTamanhoBuffer, trecho.compactado - lidos));
        const ssize_t n =
            pread(fd, entrada.get(), pedido, static_cast<off_t>(deslocamento + lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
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
      if (r != ISAL_DECOMP_OK && r != ISAL_END_INPUT) return false;
      if (somados > trecho.original) return false;
      if (s.block_state == ISAL_BLOCK_FINISH) break;
      // Stopped for want of input rather than of room: the chunk is through.
      if (s.avail_in == 0 && lidos == trecho.compactado && s.avail_out != 0) break;
    }
    if (s.avail_in != 0 || lidos != trecho.compactado || somados != trecho.original) return false;
    // No whole byte may stay unread; only the padding bits of the last one.
    if (s.tmp_in_size != 0 || s.read_in_length >= 8) return false;
    if (ultimo) {
      if (s.block_state != ISAL_BLOCK_FINISH) return false;
    } else {
      // Past a stored block the engine already waits in the next header,
      // with nothing of it read.
      const bool entreBlocos =
          s.block_state == ISAL_BLOCK_NEW_HDR || s.block_state == ISAL_BLOCK_HDR;
      if (!entreBlocos || s.bfinal != 0 || s.read_in_length != 0) return false;
    }
    return crc == trecho.crc;
  }

  std::unique_ptr<inflate_state> estado;
  std::unique_ptr<unsigned char[]> entrada;
  std::unique_ptr<unsigned char[]> saida;
  bool confere = false;
  std::future<void> pronto;
};

struct EsperaPendentes {
  std::vector<std::unique_ptr<ConferenciaDeTrecho>>& conferencias;
  ~EsperaPendentes() {
    for (auto& v : conferencias)
      if (v->pronto.valid()) v->pronto.wait();
  }
};

}  // namespace

void VerificaZip(int fd, const std::string& nomeEntrada, const Compactado& esperado,
                 FilaTarefas& fila) {
  const uint64_t inicio = InicioDosDados(fd, nomeEntrada, esperado);

  std::vector<std::unique_ptr<ConferenciaDeTrecho>> conferencias;
  const size_t emVoo = size_t{2} * fila.Linhas();
  EsperaPendentes espera{conferencias};

  const size_t n = esperado.trechos.size();
  uint64_t deslocamento = inicio;
  uint64_t original = 0;
  uint32_t crc = 0;
  size_t enviados = 0;
  for (size_t conferidos = 0; conferidos < n; ++conferidos) {
    while (enviados < n && enviados - conferidos < emVoo) {
      if (conferencias.size() < emVoo && enviados == conferencias.size())
        conferencias.push_back(std::make_unique<ConferenciaDeTrecho>());
      ConferenciaDeTrecho& v = *conferencias[enviados % emVoo];
      const Trecho trecho = esperado.trechos[enviados];
      const bool ultimo = enviados + 1 == n;
      v.pronto = fila.Envia([&v, fd, deslocamento, trecho, ultimo] {
        v.confere = v.Confere(fd, deslocamento, trecho, ultimo);
      });
      deslocamento += trecho.compactado;
      ++enviados;
    }
    ConferenciaDeTrecho& v = *conferencias[conferidos % emVoo];
    v.pronto.get();
    if (!v.confere) NaoConfere();
    const Trecho& trecho = esperado.trechos[conferidos];
    crc = static_cast<uint32_t>(
        crc32_combine(crc, trecho.crc, static_cast<z_off_t>(trecho.original)));
    original += trecho.original;
  }
  if (n == 0 || crc != esperado.crc || original != esperado.original) NaoConfere();
}

}  // namespace tavo::kit
