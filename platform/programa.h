#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/banco.h"
#include "platform/erro_atual.h"
#include "platform/interface_janela.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The program-wide values, one instance each for the life of the program,
// together with the platform services the procedures reach them through.
// The real program makes one in main; each test makes its own.
struct Programa {
  Programa(SistemaArquivos& fso, ProvedorBanco& provedor, Relogio& relogio,
           ServicosJanela& janela)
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

  std::string CaminhoBanco;
  // The version list: lines 0..N-1 and one empty slot at N (two empty slots
  // when no line was read).
  std::vector<std::string> Versoes;
  std::unique_ptr<ConexaoBanco> Conexao;
  ErroAtual Err;
};

}  // namespace tavo
