/*
 * Builds the failures the program throws. FalhaDoSistema picks number and text from an errno value
 * and returns the failure; LevantaErroDoSistema throws that same result, so the two forms agree.
 */
#include "platform/falha.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tavo {

Falha::Falha(int32_t numero, std::string descricao)
    : numero_(numero), descricao_(std::move(descricao)) {}

void Levanta(int32_t numero, std::string descricao) {
  throw Falha(numero, std::move(descricao));
}

// The code comes in by value, so library calls made while the text is built cannot change it.
Falha FalhaDoSistema(int codigoErrno, const std::string& objeto) {
  const std::string sufixo = ": " + objeto;
  switch (codigoErrno) {
    case ENOENT:
      return Falha(numero::ArquivoNaoEncontrado, "Arquivo não encontrado" + sufixo);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Falha(numero::CaminhoNaoEncontrado, "Caminho não encontrado" + sufixo);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return Falha(numero::PermissaoNegada, "Permissão negada" + sufixo);
    case EEXIST:
    case ENOTEMPTY:
      return Falha(numero::ArquivoJaExiste, "O arquivo já existe" + sufixo);
    case ENOSPC:
    case EDQUOT:
      return Falha(numero::DiscoCheio, "Disco cheio" + sufixo);
    case EISDIR:
      return Falha(numero::PermissaoNegada, "Permissão negada (é uma pasta)" + sufixo);
    default:
      // Any other cause, EIO for instance, shares the missing-path number, so the system's own
      // text is added to tell them apart.
      return Falha(
          numero::CaminhoNaoEncontrado,
          "Erro de E/S de arquivo (" + std::string(std::strerror(codigoErrno)) + ")" + sufixo);
  }
}

void LevantaErroDoSistema(int codigoErrno, const std::string& objeto) {
  throw FalhaDoSistema(codigoErrno, objeto);
}

}  // namespace tavo
