#pragma once

#include <string>

#include "app/tela_atualizacao.h"
#include "nucleo/programa.h"
#include "platform/relogio.h"

namespace tavo {

// The update run behind the start button: backup, web files, database,
// then the success message (and the end of the program) or the error
// report left on the window. Failures that no step catches go to the
// caller, which reports them and ends the program.
void cmdIniciar_Click(Programa& p, TelaAtualizacao& tela);

// The full path of the backup archive for an installed label and a day.
std::string NomeArquivoBackup(const std::string& versaoInstalada, const DataHora& hoje);

// What the window puts in front of a non-empty error report.
extern const char* const kCabecalhoRelatorio;

// The start button's click as either face runs it: a failure that reached
// it uncaught is shown and ends the program (falha_nao_tratada.h).
void ExecutaCliqueIniciar(Programa& p, TelaAtualizacao& tela);

}  // namespace tavo
