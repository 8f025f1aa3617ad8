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

}  // namespace tavo
