#pragma once

#include "nucleo/interface_janela.h"
#include "nucleo/programa.h"

namespace tavo {

// The window's load event, run before the window is first shown: the
// database path, the version list from the control file in the program
// folder, and the version banner. Any failure shows "Ocorreu um erro: "
// and its description, then ends the program with status 2 (the
// ProgramaEncerrado it throws unwinds the caller).
void Form_Load(Programa& p, CaixaTexto& lblTituloVersao);

// The load event's work with no handling of its own, for the tools that
// read the package without being the update: a failure goes to the caller
// with its number and description (Form_Load's box shows
// TextoFalhaNaoTratada(FaseDaFalha::Inicio, ...) of it).
void LeControleDoPacote(Programa& p, CaixaTexto& lblTituloVersao);

}  // namespace tavo
