#include "backup/kit/grava_zip.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include "backup/kit/azip32.h"
#include "backup/kit/descarga_antecipada.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/es_descritor.h"

namespace tavo::kit {

namespace {

// Sizes and offsets from here on no longer fit the classic 32-bit fields.
// Deflate can make incompressible data slightly larger, so the switch comes
// a little before the limit.
constexpr uint64_t kLimiteZip64 = 0xFFFFFFFFull - (0xFFFFFFFFull >> 6);

// "Made by" Unix, so that the owner-only mode below is what unzip restores.
// (The container library writes "made by" 4.5 on its own for zip64 entries,
// and the mode is then not restored.)
constexpr uLong kFeitoPorUnix = (3u << 8) | 20u;
constexpr uLong kModoEntrada = (S_IFREG | S_IRUSR | S_IWUSR);
constexpr uLong kNomeEmUtf8 = 1u << 11;

struct FechaZip {
  zipFile arquivo;
  ~FechaZip() {
    if (arquivo) zipClose(arquivo, nullptr);
  }
};

tm_zip DataDaEntrada(std::time_t modificacao) {
  struct tm local {};
  localtime_r(&modificacao, &local);
  // The zip date field starts in 1980.
  if (local.tm_year < 80) {
    local = {};
    local.tm_year = 80;
    local.tm_mday = 1;
  }
  tm_zip data{};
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

// Takes what the writes met once they are all done.
[[noreturn]] void FalhaNaGravacao(DescritorZip& descritor) {
  if (descritor.fundo) {
    const int erro = descritor.fundo->Termina();
    if (descritor.erro == 0) descritor.erro = erro;
  }
  throw ErroKit{descritor.erro != 0 ? ResultadoDaGravacao(descritor.erro) : kZipErroInterno};
}

}  // namespace

Compactado GravaZip(int origem, const EntradaZip& entrada, int nivel, FilaTarefas& fila,
                    int destino, VerificacaoDoZip* verificacao) {
  // Declared first, so that it outlives the container library's last writes
  // even when they come from the clean-up of a failure.
  DescargaAntecipada descarga(destino);
  DescritorZip descritor{destino};
  descritor.descarga = &descarga;
  descritor.verificacao = verificacao;
  // Declared after what its thread uses, so that it stops first.
  EscritaEmFundo fundo([&descritor](const unsigned char* dados, size_t tamanho, uint64_t onde) {
    return GravaNoDescritor(descritor, dados, tamanho, onde);
  });
  descritor.fundo = &fundo;
  zlib_filefunc64_def funcoes = FuncoesDoDescritor(descritor);
  FechaZip zip{zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &funcoes)};
  if (!zip.arquivo) FalhaNaGravacao(descritor);

  zip_fileinfo info{};
  info.tmz_date = DataDaEntrada(entrada.modificacao);
  info.external_fa = kModoEntrada << 16;
  const int zip64 = entrada.tamanho >= kLimiteZip64 ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip.arquivo, entrada.nome.c_str(), &info, nullptr, 0, nullptr, 0,
                              nullptr, Z_DEFLATED, nivel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, kFeitoPorUnix, SoAscii(entrada.nome) ? 0 : kNomeEmUtf8,
                              zip64) != ZIP_OK)
    FalhaNaGravacao(descritor);
  // The local header is written (or handed to the writing thread): the data
  // come next.
  if (verificacao) verificacao->Inicio(descritor.posicao);

  const Compactado compactado = DeflateParalelo(
      origem, nivel, kTamanhoTrecho, fila,
      [&](const unsigned char* dados, size_t tamanho) {
        if (zipWriteInFileInZip(zip.arquivo, dados, static_cast<unsigned>(tamanho)) != ZIP_OK)
          FalhaNaGravacao(descritor);
      },
      [&](const Trecho& trecho) {
        if (verificacao) verificacao->Trecho(trecho);
      });
  // The file grew past the classic limits while it was read.
  if (!zip64 && (compactado.original >= 0xFFFFFFFFull || compactado.compactado >= 0xFFFFFFFFull))
    throw ErroKit{kZipOrigemIlegivel};
  if (zipCloseFileInZipRaw64(zip.arquivo, compactado.original, compactado.crc) != ZIP_OK)
    FalhaNaGravacao(descritor);
  const int fechou = zipClose(zip.arquivo, nullptr);
  zip.arquivo = nullptr;
  const int erroEscrita = fundo.Termina();
  descritor.fundo = nullptr;
  if (descritor.erro == 0) descritor.erro = erroEscrita;
  if (fechou != ZIP_OK || descritor.erro != 0) FalhaNaGravacao(descritor);
  if (const int erro = descarga.Termina(); erro != 0) throw ErroKit{ResultadoDaGravacao(erro)};
  return compactado;
}

}  // namespace tavo::kit
