/*
 * Carries the settings one way: from the environment into the services and a few kept values, and
 * from there into each Programa made.
 */
#include "app/servicos_reais.h"

#include "app/falha_nao_tratada.h"
#include "app/mascara_senha.h"
#include "platform/pasta_programa.h"

namespace tavo {

// Members are built in the header's order, not this list's: fso must stay declared before
// provedor, which is built from it.
ServicosReais::ServicosReais(const Configuracao& configuracao)
    : fso(configuracao.unidades),
      provedor(fso, configuracao.esperaBanco),
      pastaPrograma(PastaDoPrograma(configuracao.unidades)),
      senhaBanco_(configuracao.senhaBanco),
      esperaBanco_(configuracao.esperaBanco),
      copiasAManter_(configuracao.copiasAManter) {
  DefineSenhaParaMascarar(configuracao.senhaBanco);
}

Programa ServicosReais::NovoPrograma(ServicosJanela& janela) {
  Programa p(fso, provedor, relogio, janela);
  p.pastaPrograma = pastaPrograma;
  p.banco.senha = senhaBanco_;
  p.banco.esperaTrava = esperaBanco_;
  p.copiasAManter = copiasAManter_;
  return p;
}

std::unique_ptr<ServicosReais> MontaServicosReais() {
  return std::make_unique<ServicosReais>(LeConfiguracaoDoAmbiente());
}

std::unique_ptr<ServicosReais> MontaServicosReaisOuAvisa(ServicosJanela& janela) {
  // Stays null if making the services throws, as the assignment is then never reached; the dropped
  // result adds nothing to that.
  std::unique_ptr<ServicosReais> servicos;
  (void)ExecutaAvisandoFalha(janela, FaseDaFalha::Inicio, [&] { servicos = MontaServicosReais(); });
  return servicos;
}

}  // namespace tavo
