#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "nucleo/interface_janela.h"
#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/texto_conexao.h"

namespace tavo {

// What opening the shared connection does when the database cannot be
// opened. The update's own path shows a box that names the file and the
// reason, then ends the program; the operator tools and the backup's
// holder, which answer in their own words, get a Falha with the number and
// the reason instead.
enum class QuandoNaoAbre { MostraEEncerra, LevantaFalha };

// The one database connection the procedures share, with what opening it
// needs: the provider that makes it, the window services that announce a
// database that cannot be opened and end the program, and the password.
// One instance for the life of the program; each AbreConexao replaces the
// connection it holds, so a procedure a failure interrupted leaves its
// connection open until then.
struct ConexaoCompartilhada {
  ConexaoCompartilhada(ProvedorBanco& provedor, ServicosJanela& janela)
      : provedor(provedor), janela(janela) {}

  ProvedorBanco& provedor;
  ServicosJanela& janela;

  // The database password setting. Used only inside the connection text.
  std::string senha;
  // How long a database step waits for another program's lock (the
  // setting), for the process the backup starts to hold the database.
  std::chrono::seconds esperaTrava{30};
  // Read-only for what must look at a database without changing it: the
  // check before an update, a restored file before it takes its place.
  ModoAcesso modo = ModoAcesso::LeituraEEscrita;
  QuandoNaoAbre quandoNaoAbre = QuandoNaoAbre::MostraEEncerra;
  // With QuandoNaoAbre::LevantaFalha, the first failure to open, kept:
  // every later opening fails with it at once. A sequence whose handling
  // modes took the failure in then runs nothing more on the database, and
  // its caller can still tell the database that would not open from the
  // sequence's own failures.
  std::optional<Falha> naoAbriu;

  std::unique_ptr<ConexaoBanco> Conexao;
};

}  // namespace tavo
