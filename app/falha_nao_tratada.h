#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "nucleo/interface_janela.h"
#include "nucleo/status_saida.h"

namespace tavo {

// What becomes of a failure that no step of the program handled. Both faces,
// the window and the unattended mode, follow this one policy: the failure
// goes into an error box and the program ends with kStatusFalha.

// When the failure met the program.
enum class FaseDaFalha {
  // Before the window is shown: settings, services, the load event.
  Inicio,
  // During the update run behind the start button.
  Atualizacao,
};

// The error box's text: at start-up "Ocorreu um erro: " and the
// description; during the run, the run time's report of an unhandled error,
// its number and description.
std::string TextoFalhaNaoTratada(FaseDaFalha fase, int32_t numero, const std::string& descricao);

// Shows the error box for the exception being handled (call it only inside
// a catch block). A failure keeps its number and description; any other
// exception is a fault of the program itself, reported as "Erro interno: "
// and its text, number numero::ErroInterno; one that is not even a standard
// exception gets no box. A box that fails in turn is given up: the program
// ends all the same. Ending the program while the box is up passes through.
void AvisaFalhaEmCurso(ServicosJanela& janela, FaseDaFalha fase);

// Runs `corpo`; true when it returned. Whatever else leaves it goes through
// AvisaFalhaEmCurso, and the call returns false, for the caller to end the
// program. Ending the program (ProgramaEncerrado) is not a failure and
// passes through untouched: it is named here only because the policy takes
// every other exception, a fault of the program's own that is no Falha
// among them, and must not take that one; the faces alone stop it.
template <class Corpo>
bool ExecutaAvisandoFalha(ServicosJanela& janela, FaseDaFalha fase, Corpo&& corpo) {
  try {
    std::forward<Corpo>(corpo)();
    return true;
  } catch (const ProgramaEncerrado&) {
    throw;
  } catch (...) {
    AvisaFalhaEmCurso(janela, fase);
    return false;
  }
}

}  // namespace tavo
