#pragma once

// What the benchmark drivers run the program's procedures with besides the
// real file system and database: no window (message boxes go to standard
// error, as in the unattended mode), a clock that stands still, and, where
// no database is involved, a provider that makes nothing.

#include <ctime>
#include <memory>

#include "app/tela_terminal.h"
#include "platform/banco.h"
#include "platform/relogio.h"

namespace tavo::bancada {

using SemJanela = ServicosTerminal;

class SemBanco final : public ProvedorBanco {
 public:
  std::unique_ptr<ConexaoBanco> NovaConexao() override { return nullptr; }
  std::unique_ptr<Recordset> NovoRecordset() override { return nullptr; }
};

class RelogioParado final : public Relogio {
 public:
  std::time_t Agora() const override { return 0; }
};

}  // namespace tavo::bancada
