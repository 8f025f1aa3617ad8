#pragma once

#include <string>
#include <vector>

#include "nucleo/conexao_compartilhada.h"
#include "nucleo/interface_janela.h"
#include "nucleo/observador_atualizacao.h"
#include "platform/banco.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"
#include "platform/tira_barra_final.h"

namespace tavo {

// The program's run state: the program-wide values, one instance each for
// the life of the program, with the platform services the procedures that
// use them reach them through. The real program makes one in main; each
// test makes its own. Only the two procedures of the window take the whole
// of it; every procedure below them is given the services and values it
// uses.
//
// Members named after the program-wide values of the procedures keep those
// names (Fso, CaminhoBanco, Versoes); the rest are plain Portuguese in
// lower camel case.
struct Programa {
  Programa(SistemaArquivos& fso, ProvedorBanco& provedor, Relogio& relogio, ServicosJanela& janela)
      : Fso(fso), relogio(relogio), janela(janela), banco(provedor, janela) {}

  SistemaArquivos& Fso;
  Relogio& relogio;
  ServicosJanela& janela;

  // The shared database connection, with its provider and settings.
  ConexaoCompartilhada banco;

  // The folder that holds the running program, Windows form, as the run
  // time reports it.
  std::string pastaPrograma;
  // The same folder without a final separator: the one form the paths
  // beside the program are built from.
  std::string PastaPrograma() const { return TiraBarraFinal(pastaPrograma); }

  std::string CaminhoBanco;
  // The version list: lines 0..N-1 and one empty slot at N (two empty slots
  // when no line was read).
  std::vector<std::string> Versoes;
  // The run's current error. Only the procedures of the window read it
  // here; every procedure below them that records into it or clears it is
  // handed it as a parameter (ErroAtual&), so that who reads whose failure
  // shows at the call.
  ErroAtual Err;

  // Who keeps the record of what the update run did (the journal).
  ObservadorAtualizacao* observador = &ObservadorNulo();

  // How many backups a successful run leaves (the setting); 0 keeps all.
  unsigned copiasAManter = 0;
};

}  // namespace tavo
