#include "app/falha_nao_tratada.h"

#include <exception>

#include "platform/falha.h"

namespace tavo {

std::string TextoFalhaNaoTratada(FaseDaFalha fase, int32_t numero, const std::string& descricao) {
  if (fase == FaseDaFalha::Inicio) return "Ocorreu um erro: " + descricao;
  // Number 70 gives "Erro de execução '70':", a blank line, then the description.
  return "Erro de execução '" + std::to_string(numero) + "':\r\n\r\n" + descricao;
}

void AvisaFalhaEmCurso(ServicosJanela& janela, FaseDaFalha fase) {
  int32_t numero = 0;
  std::string descricao;
  try {
    throw;
  } catch (const Falha& falha) {
    numero = falha.numero();
    descricao = falha.descricao();
  } catch (const std::exception& e) {
    numero = numero::ErroInterno;
    // At start-up the box has always shown the bare text.
    descricao = fase == FaseDaFalha::Inicio ? std::string(e.what())
                                            : std::string("Erro interno: ") + e.what();
  } catch (...) {
    return;
  }
  try {
    janela.MsgBox(TextoFalhaNaoTratada(fase, numero, descricao), EstiloCaixa::Critico);
  } catch (const ProgramaEncerrado&) {
    throw;  // the box's own ending is no failure of the box: let through
  } catch (...) {
  }
}

}  // namespace tavo
