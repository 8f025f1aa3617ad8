#include "app/servicos_reais.h"

#include <exception>
#include <string>

#include "platform/falha.h"
#include "platform/pasta_programa.h"

namespace tavo {

ServicosReais::ServicosReais(const Configuracao& configuracao)
    : fso(configuracao.unidades),
      provedor(fso, configuracao.esperaBanco),
      pastaPrograma(PastaDoPrograma(configuracao.unidades)),
      senhaBanco_(configuracao.senhaBanco) {}

Programa ServicosReais::NovoPrograma(ServicosJanela& janela) {
  Programa p(fso, provedor, relogio, janela);
  p.pastaPrograma = pastaPrograma;
  p.senhaBanco = senhaBanco_;
  return p;
}

std::unique_ptr<ServicosReais> MontaServicosReais() {
  return std::make_unique<ServicosReais>(LeConfiguracao(ArquivoDeConfiguracao()));
}

std::unique_ptr<ServicosReais> MontaServicosReaisOuAvisa(ServicosJanela& janela) {
  std::string descricao;
  try {
    return MontaServicosReais();
  } catch (const Falha& falha) {
    descricao = falha.descricao();
  } catch (const std::exception& e) {
    descricao = e.what();
  }
  janela.MsgBox("Ocorreu um erro: " + descricao, estilo::Critico);
  return nullptr;
}

}  // namespace tavo
