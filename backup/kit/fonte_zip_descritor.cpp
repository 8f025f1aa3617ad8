/*
 * Answers libzip's source commands for an archive that is empty to read and is built by writes
 * through a DescritorZip. Responde is the single callback, and the Fonte it receives holds the
 * error libzip asks for later and the end of the written data. The write position lives in the
 * descriptor itself, shared by writes, seeks and tells. Once the source is created,
 * ZIP_SOURCE_FREE releases the Fonte.
 */
#include "backup/kit/fonte_zip_descritor.h"

#include <new>

namespace tavo::kit {

namespace {

struct Fonte {
  DescritorZip& descritor;
  zip_error_t erro;
  uint64_t fim = 0;  // the furthest any write has reached
};

zip_int64_t Falha(Fonte& fonte, int codigo, int erroSistema) {
  zip_error_set(&fonte.erro, codigo, erroSistema);
  return -1;
}

zip_int64_t Responde(void* opaco, void* dados, zip_uint64_t tamanho, zip_source_cmd_t comando) {
  Fonte& fonte = *static_cast<Fonte*>(opaco);
  DescritorZip& d = fonte.descritor;
  switch (comando) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
          ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
          ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
          ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, dados, tamanho, &fonte.erro);
      if (!st) return -1;
      // The archive starts out empty: there is nothing to read.
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE;
      st->size = 0;
      return sizeof(*st);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_SEEK: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, dados, tamanho, &fonte.erro);
      if (!args) return -1;
      // With nothing to read, the start is the only offset accepted.
      return args->offset == 0 ? 0 : Falha(fonte, ZIP_ER_SEEK, 0);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
      d.posicao = 0;
      fonte.fim = 0;
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!EscreveNaPosicao(d, dados, tamanho)) return Falha(fonte, ZIP_ER_WRITE, d.erro);
      // The position may go back while the end may not: after 1000 bytes, a rewrite that stops at
      // 30 leaves `fim` at 1000.
      if (d.posicao > fonte.fim) fonte.fim = d.posicao;
      return static_cast<zip_int64_t>(tamanho);
    case ZIP_SOURCE_SEEK_WRITE: {
      // libzip resolves the offset against the start, the current position or `fim`; on a bad
      // request it sets the error and returns a negative value.
      const zip_int64_t novo =
          zip_source_seek_compute_offset(d.posicao, fonte.fim, dados, tamanho, &fonte.erro);
      if (novo < 0) return -1;
      d.posicao = static_cast<uint64_t>(novo);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(d.posicao);
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&fonte.erro, dados, tamanho);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&fonte.erro);
      // `fonte` refers to this very object, so nothing may touch it after this.
      delete &fonte;
      return 0;
    default:
      return Falha(fonte, ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace

zip_source_t* FonteZipNoDescritor(DescritorZip& descritor, zip_error_t* erro) {
  auto* fonte = new (std::nothrow) Fonte{descritor, {}, 0};
  if (!fonte) {
    zip_error_set(erro, ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  // Must come before the source is created, since libzip may already call Responde while creating
  // it.
  zip_error_init(&fonte->erro);
  zip_source_t* z = zip_source_function_create(Responde, fonte, erro);
  // Without a source, libzip never sends ZIP_SOURCE_FREE, so the Fonte is still owned here.
  if (!z) {
    zip_error_fini(&fonte->erro);
    delete fonte;
  }
  return z;
}

}  // namespace tavo::kit
