#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/linha_andamento.h"
#include "app/tela_atualizacao.h"

namespace tavo {

// The unattended face: no window and no display. Progress texts go to
// standard error, one line each; message boxes go there as their title,
// ": " and their text, and count as answered at once. Both are written
// through the line that shows how far the long work has come, which makes
// way for them.
class ServicosTerminal final : public ServicosJanela {
 public:
  explicit ServicosTerminal(LinhaDeAndamento& saida) : saida_(saida) {}
  // Standard error through a line of its own.
  ServicosTerminal() : propria_(std::make_unique<LinhaDeAndamento>(stderr)), saida_(*propria_) {}
  void MsgBox(const std::string& texto, EstiloCaixa estilo, const std::string& titulo) override;
  // The unattended run asks nothing; a question would be answered with
  // the box's default, Não, and said on standard error like a message.
  bool PerguntaSimNao(const std::string& texto, const std::string& titulo) override;
  void DoEvents() override {}

 private:
  std::unique_ptr<LinhaDeAndamento> propria_;
  LinhaDeAndamento& saida_;
};

class TelaTerminal final : public TelaAtualizacao {
 public:
  explicit TelaTerminal(LinhaDeAndamento& progresso);

  CaixaTexto& txtAndamento() override { return andamento_; }
  CaixaTextoMovel& txtMensagem() override { return mensagem_; }
  void DesabilitaIniciar() override {}
  ObjetoGenerico& frmAtualizaTavo() override { return semJanela_; }
  ObjetoGenerico& txtZip() override { return semJanela_; }
  Andamento& andamento() override { return progresso_; }

  // True once the run has shown its error report.
  bool RelatorioMostrado() const { return mensagem_.visivel; }
  const std::string& Relatorio() const { return mensagem_.texto; }

 private:
  class TextoDeAndamento final : public CaixaTexto {
   public:
    explicit TextoDeAndamento(LinhaDeAndamento& saida) : saida_(saida) {}
    void DefineTexto(const std::string& texto) override;
    std::string Texto() const override { return texto_; }

   private:
    LinhaDeAndamento& saida_;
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

  LinhaDeAndamento& progresso_;
  TextoDeAndamento andamento_;
  Mensagem mensagem_;
  SemJanela semJanela_;
};

}  // namespace tavo
