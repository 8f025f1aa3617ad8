#include "app/sem_janela.h"

#include <cstdio>
#include <memory>

#include "app/diario_atualizacao.h"
#include "app/execucao_atualizacao.h"
#include "app/execucao_com_diario.h"
#include "app/falha_nao_tratada.h"
#include "app/inicializacao.h"
#include "app/mascara_senha.h"
#include "app/tela_com_diario.h"
#include "app/tela_terminal.h"

namespace tavo {
namespace {

// The banner caption has no label to go to: it goes to standard error like
// any other progress text, so the log says which package ran.
class BannerNoTerminal final : public CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override {
    texto_ = texto;
    std::fprintf(stderr, "%s\n", MascaraSenhaConfigurada(texto).c_str());
  }
  std::string Texto() const override { return texto_; }

 private:
  std::string texto_;
};

int Executa(Programa& programa, DiarioAtualizacao& diario) {
  TelaTerminal terminal;
  TelaComDiario tela(terminal, diario);
  try {
    BannerNoTerminal banner;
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
  ServicosTerminal mensagens;
  std::unique_ptr<ExecucaoComDiario> execucao = ExecucaoComDiario::Monta(mensagens, "sem janela");
  if (!execucao) return kStatusFalha;
  const int status = Executa(execucao->programa(), execucao->diario());
  RegistraFim(execucao->diario(), status);
  return status;
}

}  // namespace tavo
