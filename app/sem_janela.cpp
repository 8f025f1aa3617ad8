#include "app/sem_janela.h"

#include <cstdio>
#include <memory>

#include "app/diario_atualizacao.h"
#include "app/execucao_atualizacao.h"
#include "app/execucao_com_diario.h"
#include "app/falha_nao_tratada.h"
#include "app/inicializacao.h"
#include "app/linha_andamento.h"
#include "app/mascara_senha.h"
#include "app/tela_com_diario.h"
#include "app/tela_terminal.h"

namespace tavo {
namespace {

// The banner caption has no label to go to: it goes to standard error like
// any other progress text, so the log says which package ran.
class BannerNoTerminal final : public CaixaTexto {
 public:
  explicit BannerNoTerminal(LinhaDeAndamento& saida) : saida_(saida) {}
  void DefineTexto(const std::string& texto) override {
    texto_ = texto;
    saida_.EscreveLinha(MascaraSenhaConfigurada(texto));
  }
  std::string Texto() const override { return texto_; }

 private:
  LinhaDeAndamento& saida_;
  std::string texto_;
};

int Executa(Programa& programa, DiarioAtualizacao& diario, LinhaDeAndamento& linha) {
  TelaTerminal terminal(linha);
  TelaComDiario tela(terminal, diario);
  try {
    BannerNoTerminal banner(linha);
    CaixaTextoComDiario lblTituloVersao(banner, diario, "pacote");
    // As the window loads its form: whatever the load's own handler let
    // through ends the program under the same policy.
    if (!ExecutaAvisandoFalha(programa.janela, FaseDaFalha::Inicio,
                              [&] { Form_Load(programa, lblTituloVersao); }))
      return kStatusFalha;
    // As if the start button had been pressed at once.
    ExecutaCliqueIniciar(programa, tela);
  } catch (const ProgramaEncerrado& fim) {
    return fim.status;
  }

  linha.Termina();
  if (!terminal.RelatorioMostrado()) return kStatusSucesso;
  // Byte for byte: a report may hold any byte, a NUL among them; only the
  // password's occurrences change.
  const std::string relatorio = MascaraSenhaConfigurada(terminal.Relatorio());
  std::fwrite(relatorio.data(), 1, relatorio.size(), stdout);
  std::fflush(stdout);
  return kStatusRelatorioErro;
}

}  // namespace

int ExecutaSemJanela() {
  // Every line on standard error goes through the one that shows how far
  // the long work has come, so that they never run into each other.
  LinhaDeAndamento linha(stderr);
  ServicosTerminal mensagens(linha);
  std::unique_ptr<ExecucaoComDiario> execucao = ExecucaoComDiario::Monta(mensagens, "sem janela");
  if (!execucao) return kStatusFalha;
  const int status = Executa(execucao->programa(), execucao->diario(), linha);
  linha.Termina();
  RegistraFim(execucao->diario(), status);
  return status;
}

}  // namespace tavo
