#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "nucleo/interface_janela.h"
#include "platform/banco.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The program's run state: the program-wide values, one instance each for
// the life of the program, with the platform services the procedures that
// use them reach them through. The real program makes one in main; each
// test makes its own. Only the database half and the two procedures of the
// window take the whole of it; every other procedure is given the services
// it uses.
//
// Members named after the program-wide values of the procedures keep those
// names (Fso, CaminhoBanco, Versoes, Conexao); the rest are plain
// Portuguese in lower camel case.
struct Programa {
  Programa(SistemaArquivos& fso, ProvedorBanco& provedor, Relogio& relogio, ServicosJanela& janela)
      : Fso(fso), provedor(provedor), relogio(relogio), janela(janela) {}

  SistemaArquivos& Fso;
  ProvedorBanco& provedor;
  Relogio& relogio;
  ServicosJanela& janela;

  // The folder that holds the running program, Windows form, as the run
  // time reports it (callers apply TiraBarraFinal).
  std::string pastaPrograma;
  // The database password setting. Used only inside the connection text.
  std::string senhaBanco;
  // How long a database step waits for another program's lock (the
  // setting), for the process the backup starts to hold the database.
  std::chrono::seconds esperaBanco{30};

  std::string CaminhoBanco;
  // The version list: lines 0..N-1 and one empty slot at N (two empty slots
  // when no line was read).
  std::vector<std::string> Versoes;
  std::unique_ptr<ConexaoBanco> Conexao;
  // The run's current error. Only the procedures of the window read it
  // here; every procedure below them that records into it or clears it is
  // handed it as a parameter (ErroAtual&), so that who reads whose failure
  // shows at the call.
  ErroAtual Err;
};

}  // namespace tavo
