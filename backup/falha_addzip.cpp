/*
 * Turns an addZIP result into a raised failure. MotivoDe pairs the code with an error number and a
 * reason, and LevantaFalhaAddZip builds the message around both paths and raises it.
 */
#include "backup/falha_addzip.h"

#include "backup/kit/azip32.h"
#include "platform/falha.h"

namespace tavo {

namespace {

// `texto` points at a string literal, so a Motivo can be copied freely and nothing has to be
// released.
struct Motivo {
  int32_t numero;
  const char* texto;
};

Motivo MotivoDe(int16_t resultado) {
  switch (resultado) {
    case kit::kZipSemPedido:
      return {numero::ArgumentoInvalido,
              "faltou o arquivo a incluir ou o nome do arquivo compactado"};
    case kit::kZipOrigemAusente:
      return {numero::ArquivoNaoEncontrado, "o arquivo a compactar não foi encontrado"};
    case kit::kZipOrigemIlegivel:
      return {numero::PermissaoNegada, "o arquivo a compactar não pôde ser lido"};
    case kit::kZipPastaAusente:
      return {numero::CaminhoNaoEncontrado, "a pasta do arquivo compactado não foi encontrada"};
    case kit::kZipGravacaoImpossivel:
      // Shares its number with the unreadable source above; only the text tells the two apart.
      return {numero::PermissaoNegada, "o arquivo compactado não pôde ser gravado"};
    case kit::kZipDiscoCheio:
      return {numero::DiscoCheio, "disco cheio"};
    case kit::kZipNaoConfere:
      return {numero::ErroDeEsDoDispositivo,
              "o arquivo compactado lido de volta não confere com o que foi gravado"};
    // Takes kZipErroInterno and every code not listed, 0 included, so callers must have ruled out
    // success first.
    default:
      return {numero::ErroInterno, "erro interno da biblioteca de compactação"};
  }
}

}  // namespace

void LevantaFalhaAddZip(int16_t resultado, const std::string& arquivoZip,
                        const std::string& arquivoIncluido) {
  const Motivo motivo = MotivoDe(resultado);
  // The raw result closes the message because several codes can share one reason. A result of 6
  // raises DiscoCheio with a text ending in "disco cheio (addZIP retornou 6)".
  Levanta(motivo.numero, "Erro ao criar a cópia de segurança '" + arquivoZip + "' de '" +
                             arquivoIncluido + "': " + motivo.texto + " (addZIP retornou " +
                             std::to_string(resultado) + ")");
}

}  // namespace tavo
