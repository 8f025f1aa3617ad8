#include "backup/identificador_janela.h"

#include <cmath>

#include "platform/falha.h"
#include "platform/valor.h"

namespace tavo {

int32_t LeIdentificadorJanela(const ObjetoGenerico& objeto, const std::string& propriedade) {
  const Valor valor = objeto.Propriedade(propriedade);
  // Whole numbers are taken as they are; a double would lose the low digits
  // of a large one.
  if (const auto* inteiro = std::get_if<int64_t>(&valor)) {
    if (*inteiro < INT32_MIN || *inteiro > INT32_MAX)
      Levanta(numero::Estouro, "Estouro: o identificador de janela " + std::to_string(*inteiro) +
                                   " não cabe em 32 bits");
    return static_cast<int32_t>(*inteiro);
  }
  // Rounded half to even, as the conversion to a long integer does.
  const double arredondado = std::nearbyint(ComoNumero(valor));
  if (!(arredondado >= INT32_MIN && arredondado <= INT32_MAX))
    Levanta(numero::Estouro, "Estouro: o identificador de janela " + TextoParaConcatenar(valor) +
                                 " não cabe em 32 bits");
  return static_cast<int32_t>(arredondado);
}

}  // namespace tavo
