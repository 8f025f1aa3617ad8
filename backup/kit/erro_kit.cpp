/*
 * Maps an errno to the result an ErroKit carries, with separate tables for writing and reading
 * because a missing path means the archive's folder in one and the source in the other.
 */
#include "backup/kit/erro_kit.h"

#include <cerrno>

#include "backup/kit/azip32.h"

namespace tavo::kit {

int16_t ResultadoDaGravacao(int codigoErrno) {
  switch (codigoErrno) {
    case ENOENT:
    case ENOTDIR:
      return kZipPastaAusente;
    case ENOSPC:
    case EDQUOT:
      return kZipDiscoCheio;
    case ENOMEM:
      return kZipErroInterno;
    default:
      return kZipGravacaoImpossivel;
  }
}

int16_t ResultadoDaLeitura(int codigoErrno) {
  switch (codigoErrno) {
    case ENOENT:
    case ENOTDIR:
      return kZipOrigemAusente;
    case ENOMEM:
      return kZipErroInterno;
    default:
      return kZipOrigemIlegivel;
  }
}

}  // namespace tavo::kit
