#pragma once

#include <cstdio>
#include <string>

#include "app/tela_atualizacao.h"

namespace tavo {

// The unattended face: no window and no display. Progress texts go to
// standard error, one line each; message boxes go there as their title,
// ": " and their text, and count as answered at once.
class ServicosTerminal final : public ServicosJanela {
 public:
  explicit ServicosTerminal(std::FILE* saida = stderr) : saida_(saida) {}
  void MsgBox(const std::string& texto, EstiloCaixa estilo, const std::string& titulo) override;
  // The unattended run asks nothing; a question would be answered with
  // the box's default, Não, and said on standard error like a message.
  bool PerguntaSimNao(const std::string& texto, const std::string& titulo) override;
  void DoEvents() override {}

 private:
  std::FILE* saida_;
};

class TelaTerminal final : public TelaAtualizacao {
 public:
  explicit TelaTerminal(std::FILE* progresso = stderr);

  CaixaTexto& txtAndamento() override { return andamento_; }
  CaixaTextoMovel& txtMensagem() override { return mensagem_; }
  void DesabilitaIniciar() override {}
  ObjetoGenerico& frmAtualizaTavo() override { return semJanela_; }
  ObjetoGenerico& txtZip() override { return semJanela_; }

  // True once the run has shown its error report.
  bool RelatorioMostrado() const { return mensagem_.visivel; }
  const std::string& Relatorio() const { return mensagem_.texto; }

 private:
  class Andamento final : public CaixaTexto {
   public:
    explicit Andamento(std::FILE* saida) : saida_(saida) {}
    void DefineTexto(const std::string& texto) override;
    std::string Texto() const override { return texto_; }

   private:
    std::FILE* saida_;
    std::string texto_;
  };
  struct Mensagem final : CaixaTextoMovel {
    void DefineTexto(const std::string& t) override { texto = t; }
    std::string Texto() const override { return texto; }
    void DefineTop(int) override {}
    void DefineLeft(int) override {}
    void DefineWidth(int) override {}
    void DefineHeight(int) override {}
    void DefineVisible(bool v) override { visivel = v; }
    std::string texto;
    bool visivel = false;
  };
  // With no window there are no handles: the kit is given 0.
  struct SemJanela final : ObjetoGenerico {
    Valor Propriedade(const std::string&) const override { return Valor{int64_t{0}}; }
  };

  Andamento andamento_;
  Mensagem mensagem_;
  SemJanela semJanela_;
};

}  // namespace tavo
