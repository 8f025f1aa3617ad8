#include "backup/kit/grava_zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <exception>
#include <memory>

#include "backup/kit/azip32.h"
#include "backup/kit/descarga_antecipada.h"
#include "backup/kit/descritor_zip.h"
#include "backup/kit/erro_kit.h"
#include "backup/kit/fonte_zip_descritor.h"

namespace tavo::kit {

namespace {

// Owner-only, and marked as made on Unix so that unzip restores it.
constexpr zip_uint32_t kModoEntrada = (S_IFREG | S_IRUSR | S_IWUSR);

// The zip date field starts in 1980: an older file is dated 1 January 1980.
std::time_t DataDaEntrada(std::time_t modificacao) {
  struct tm local {};
  localtime_r(&modificacao, &local);
  if (local.tm_year >= 80) return modificacao;
  local = {};
  local.tm_year = 80;
  local.tm_mday = 1;
  local.tm_isdst = -1;
  return mktime(&local);
}

// The entry's data as the container library takes them: the deflate stream,
// already compressed, which it copies into the archive as it is, with the
// CRC and sizes known once the stream is over. It reads them once.
struct DadosDaEntrada {
  FluxoDeflate& fluxo;
  DescritorZip& descritor;
  VerificacaoDoZip* verificacao;
  uint64_t tamanho;  // the file's size when it was opened
  std::time_t modificacao;
  zip_error_t erro{};
  bool aberta = false;
  bool comecou = false;
  bool acabou = false;
  std::exception_ptr falha;  // what the stream threw, for GravaZip to throw
};

zip_int64_t RespondeDados(void* opaco, void* dados, zip_uint64_t tamanho,
                          zip_source_cmd_t comando) {
  DadosDaEntrada& e = *static_cast<DadosDaEntrada*>(opaco);
  switch (comando) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_OPEN:
      // The stream cannot be read a second time.
      if (e.aberta) {
        zip_error_set(&e.erro, ZIP_ER_INTERNAL, 0);
        return -1;
      }
      e.aberta = true;
      return 0;
    case ZIP_SOURCE_READ:
      // The local header is written by now: the data begin here.
      if (!e.comecou) {
        e.comecou = true;
        if (e.verificacao) e.verificacao->Inicio(e.descritor.posicao);
      }
      try {
        const size_t n = e.fluxo.Le(static_cast<unsigned char*>(dados), tamanho);
        if (n == 0) e.acabou = true;
        return static_cast<zip_int64_t>(n);
      } catch (...) {
        e.falha = std::current_exception();
        zip_error_set(&e.erro, ZIP_ER_READ, 0);
        return -1;
      }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, dados, tamanho, &e.erro);
      if (!st) return -1;
      zip_stat_init(st);
      st->valid =
          ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->mtime = e.modificacao;
      st->size = e.tamanho;
      if (e.acabou) {
        const Compactado& c = e.fluxo.Resultado();
        st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
        st->size = c.original;
        st->comp_size = c.compactado;
        st->crc = c.crc;
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      auto* atributos = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, dados, tamanho, &e.erro);
      if (!atributos) return -1;
      atributos->valid |=
          ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
      atributos->host_system = ZIP_OPSYS_UNIX;
      atributos->external_file_attributes = kModoEntrada << 16;
      return 0;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e.erro, dados, tamanho);
    case ZIP_SOURCE_FREE:
      return 0;
    default:
      zip_error_set(&e.erro, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Takes what the writes met once they are all done.
[[noreturn]] void FalhaNaGravacao(DescritorZip& descritor) {
  if (descritor.fundo) {
    const int erro = descritor.fundo->Termina();
    if (descritor.erro == 0) descritor.erro = erro;
  }
  throw ErroKit{descritor.erro != 0 ? ResultadoDaGravacao(descritor.erro) : kZipErroInterno};
}

struct DescartaZip {
  void operator()(zip_t* arquivo) const { zip_discard(arquivo); }
};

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

  FluxoDeflate fluxo(origem, nivel, kTamanhoTrecho, fila, [verificacao](const Trecho& trecho) {
    if (verificacao) verificacao->Trecho(trecho);
  });
  DadosDaEntrada dados{
      fluxo, descritor, verificacao, entrada.tamanho, DataDaEntrada(entrada.modificacao),
      {},    false,     false,       false,           nullptr};
  zip_error_init(&dados.erro);
  struct FimDoErro {
    zip_error_t& erro;
    ~FimDoErro() { zip_error_fini(&erro); }
  } fimDoErro{dados.erro};

  // Declared last, so that it is discarded before what its sources use.
  zip_error_t erroAbertura;
  zip_error_init(&erroAbertura);
  zip_source_t* fonte = FonteZipNoDescritor(descritor, &erroAbertura);
  std::unique_ptr<zip_t, DescartaZip> zip;
  if (fonte) {
    zip.reset(zip_open_from_source(fonte, ZIP_CREATE | ZIP_TRUNCATE, &erroAbertura));
    if (!zip) zip_source_free(fonte);
  }
  zip_error_fini(&erroAbertura);
  if (!zip) throw ErroKit{kZipErroInterno};

  zip_source_t* fonteDados = zip_source_function(zip.get(), RespondeDados, &dados);
  if (!fonteDados) throw ErroKit{kZipErroInterno};
  // The name as it is: UTF-8 where it is not plain ASCII, and marked so.
  if (zip_file_add(zip.get(), entrada.nome.c_str(), fonteDados, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(fonteDados);
    throw ErroKit{kZipErroInterno};
  }
  if (zip_close(zip.get()) != 0) {
    if (dados.falha) std::rethrow_exception(dados.falha);
    // The writes' errno may be read only once they are all done.
    EsperaEscritas(descritor);
    // The file grew past the classic limits while it was read, after the
    // local header had been written without zip64 fields.
    if (dados.acabou && zip_error_code_zip(zip_get_error(zip.get())) == ZIP_ER_INTERNAL &&
        descritor.erro == 0)
      throw ErroKit{kZipOrigemIlegivel};
    FalhaNaGravacao(descritor);
  }
  zip.release();  // closed, and freed with it
  const int erroEscrita = fundo.Termina();
  descritor.fundo = nullptr;
  if (descritor.erro == 0) descritor.erro = erroEscrita;
  if (descritor.erro != 0) FalhaNaGravacao(descritor);
  if (const int erro = descarga.Termina(); erro != 0) throw ErroKit{ResultadoDaGravacao(erro)};
  return fluxo.Resultado();
}

}  // namespace tavo::kit
