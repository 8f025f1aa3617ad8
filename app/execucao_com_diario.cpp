/*
 * Builds the services first, then the journal, dialogs, observer and program that refer to them,
 * and records the start once all exist.
 */
#include "app/execucao_com_diario.h"

#include <utility>

namespace tavo {

std::unique_ptr<ExecucaoComDiario> ExecucaoComDiario::Monta(ServicosJanela& face,
                                                            const std::string& modo) {
  std::unique_ptr<ServicosReais> servicos = MontaServicosReaisOuAvisa(face);
  if (!servicos) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<ExecucaoComDiario> execucao(new ExecucaoComDiario(std::move(servicos), face));
  RegistraInicio(execucao->diario_, modo, execucao->programa_.pastaPrograma);
  return execucao;
}

// Members initialize in declaration order: servicos_ must stay first, since the others are built
// from it.
ExecucaoComDiario::ExecucaoComDiario(std::unique_ptr<ServicosReais> servicos, ServicosJanela& face)
    : servicos_(std::move(servicos)),
      diario_(servicos_->fso, servicos_->relogio, servicos_->SenhaBanco()),
      janela_(face, diario_),
      observador_(diario_),
      programa_(servicos_->NovoPrograma(janela_)) {
  programa_.observador = &observador_;
}

}  // namespace tavo
