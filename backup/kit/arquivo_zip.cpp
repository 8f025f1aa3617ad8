#include "backup/kit/arquivo_zip.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "backup/kit/azip32.h"
#include "backup/kit/coloca_no_lugar.h"
#include "backup/kit/deflate_paralelo.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/es_descritor.h"
#include "backup/kit/fila_tarefas.h"
#include "backup/kit/verifica_zip.h"

namespace tavo::kit {

namespace {

// Sizes and offsets from here on no longer fit the classic 32-bit fields.
// Deflate can make incompressible data slightly larger, so the switch comes
// a little before the limit.
constexpr uint64_t kLimiteZip64 = 0xFFFFFFFFull - (0xFFFFFFFFull >> 6);

// "Made by" Unix, so that the owner-only mode below is what unzip restores.
constexpr uLong kFeitoPorUnix = (3u << 8) | 20u;
constexpr uLong kModoEntrada = (S_IFREG | S_IRUSR | S_IWUSR);
constexpr uLong kNomeEmUtf8 = 1u << 11;

struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) close(fd);
  }
};

// The temporary archive: removed when the object goes unless it was put in
// place.
struct Temporario {
  std::string caminho;
  int fd = -1;
  bool colocado = false;
  ~Temporario() {
    if (fd >= 0) close(fd);
    if (!caminho.empty() && !colocado) unlink(caminho.c_str());
  }
};

struct FechaZip {
  zipFile arquivo;
  ~FechaZip() {
    if (arquivo) zipClose(arquivo, nullptr);
  }
};

tm_zip DataDaEntrada(time_t modificacao) {
  struct tm local {};
  localtime_r(&modificacao, &local);
  tm_zip data{};
  // The zip date field starts in 1980.
  if (local.tm_year < 80) {
    local = {};
    local.tm_year = 80;
    local.tm_mday = 1;
  }
  data.tm_sec = static_cast<uInt>(local.tm_sec);
  data.tm_min = static_cast<uInt>(local.tm_min);
  data.tm_hour = static_cast<uInt>(local.tm_hour);
  data.tm_mday = static_cast<uInt>(local.tm_mday);
  data.tm_mon = static_cast<uInt>(local.tm_mon);
  data.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return data;
}

bool SoAscii(const std::string& texto) {
  for (unsigned char c : texto)
    if (c >= 0x80) return false;
  return true;
}

[[noreturn]] void FalhaNaGravacao(const DescritorZip& descritor) {
  throw ErroKit{descritor.erro != 0 ? ResultadoDaGravacao(descritor.erro) : kZipErroInterno};
}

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

  Temporario temporario;
  temporario.caminho = pedido.destino.string() + ".XXXXXX.tmp";
  // Created with mode 0600 whatever the umask.
  temporario.fd = mkostemps(temporario.caminho.data(), 4, O_CLOEXEC);
  if (temporario.fd < 0) {
    const int erro = errno;
    temporario.caminho.clear();
    throw ErroKit{ResultadoDaGravacao(erro)};
  }

  FilaTarefas fila(LinhasDaMaquina());
  DescritorZip descritor{temporario.fd};
  zlib_filefunc64_def funcoes = FuncoesDoDescritor(descritor);
  FechaZip zip{zipOpen2_64(temporario.caminho.c_str(), APPEND_STATUS_CREATE, nullptr, &funcoes)};
  if (!zip.arquivo) FalhaNaGravacao(descritor);

  zip_fileinfo info{};
  info.tmz_date = DataDaEntrada(st.st_mtime);
  info.external_fa = kModoEntrada << 16;
  const int zip64 = static_cast<uint64_t>(st.st_size) >= kLimiteZip64 ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip.arquivo, nomeEntrada.c_str(), &info, nullptr, 0, nullptr, 0,
                              nullptr, Z_DEFLATED, pedido.nivel, 1, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY, nullptr, 0, kFeitoPorUnix,
                              SoAscii(nomeEntrada) ? 0 : kNomeEmUtf8, zip64) != ZIP_OK)
    FalhaNaGravacao(descritor);

  const Compactado compactado = DeflateParalelo(
      origem.fd, pedido.nivel, kTamanhoTrecho, fila,
      [&](const unsigned char* dados, size_t tamanho) {
        if (zipWriteInFileInZip(zip.arquivo, dados, static_cast<unsigned>(tamanho)) != ZIP_OK)
          FalhaNaGravacao(descritor);
      });
  // The file grew past the classic limits while it was read.
  if (!zip64 && (compactado.original >= 0xFFFFFFFFull || compactado.compactado >= 0xFFFFFFFFull))
    throw ErroKit{kZipOrigemIlegivel};
  if (zipCloseFileInZipRaw64(zip.arquivo, compactado.original, compactado.crc) != ZIP_OK)
    FalhaNaGravacao(descritor);
  const int fechou = zipClose(zip.arquivo, nullptr);
  zip.arquivo = nullptr;
  if (fechou != ZIP_OK || descritor.erro != 0) FalhaNaGravacao(descritor);

  if (fsync(temporario.fd) != 0) throw ErroKit{ResultadoDaGravacao(errno)};
  VerificaZip(temporario.fd, nomeEntrada, compactado, fila);
  const int fd = temporario.fd;
  temporario.fd = -1;
  if (close(fd) != 0) throw ErroKit{ResultadoDaGravacao(errno)};

  ColocaNoLugar(temporario.caminho, pedido.destino);
  temporario.colocado = true;
  const std::filesystem::path pasta = pedido.destino.parent_path();
  SincronizaPasta(pasta.empty() ? "." : pasta);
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
