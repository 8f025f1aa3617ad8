#pragma once

#include <memory>
#include <string>

#include "app/diario_atualizacao.h"
#include "app/servicos_reais.h"
#include "app/tela_com_diario.h"
#include "nucleo/programa.h"

namespace tavo {

// What either face, the window or the unattended run, sets up before it
// runs: the real services, the run's journal, the face's dialogs recorded
// in it, and the program over them, its start recorded under the face's
// name. The parts point at each other, so it stays where it was built.
class ExecucaoComDiario {
 public:
  // nullptr when the services could not be built; `face` has told why.
  static std::unique_ptr<ExecucaoComDiario> Monta(ServicosJanela& face, const std::string& modo);

  ExecucaoComDiario(const ExecucaoComDiario&) = delete;
  ExecucaoComDiario& operator=(const ExecucaoComDiario&) = delete;

  DiarioAtualizacao& diario() { return diario_; }
  Programa& programa() { return programa_; }

 private:
  ExecucaoComDiario(std::unique_ptr<ServicosReais> servicos, ServicosJanela& face);

  std::unique_ptr<ServicosReais> servicos_;
  DiarioAtualizacao diario_;
  ServicosJanelaComDiario janela_;
  ObservadorComDiario observador_;
  Programa programa_;
};

}  // namespace tavo
