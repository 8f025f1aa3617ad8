#include "app/sem_janela.h"

#include <cstdio>
#include <memory>

#include "app/execucao_atualizacao.h"
#include "app/inicializacao.h"
#include "app/servicos_reais.h"
#include "app/tela_terminal.h"

namespace tavo {
namespace {

// The banner caption has no label to go to: it goes to standard error like
// any other progress text, so the log says which package ran.
class BannerNoTerminal final : public CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override {
    texto_ = texto;
    std::fprintf(stderr, "%s\n", texto.c_str());
  }
  std::string Texto() const override { return texto_; }

 private:
  std::string texto_;
};

}  // namespace

int ExecutaSemJanela() {
  ServicosTerminal mensagens;
  std::unique_ptr<ServicosReais> servicos = MontaServicosReaisOuAvisa(mensagens);
  if (!servicos) return 2;

  Programa programa = servicos->NovoPrograma(mensagens);
  TelaTerminal tela;
  try {
    BannerNoTerminal lblTituloVersao;
    Form_Load(programa, lblTituloVersao);
    // As if the start button had been pressed at once.
    ExecutaCliqueIniciar(programa, tela);
  } catch (const ProgramaEncerrado& fim) {
    return fim.status;
  }

  if (!tela.RelatorioMostrado()) return 0;
  std::fputs(tela.Relatorio().c_str(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace tavo
