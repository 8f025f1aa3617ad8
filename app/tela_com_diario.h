#pragma once

#include <string>

#include "app/diario_atualizacao.h"
#include "app/tela_atualizacao.h"
#include "nucleo/observador_atualizacao.h"

namespace tavo {

// What either face shows, also written to the journal: these wrap the real
// window services and text boxes, so that the run itself knows nothing of
// the journal.

// Every message box goes to the journal (its title and text) before it is
// shown; the end of the program is left to the face underneath.
class ServicosJanelaComDiario final : public ServicosJanela {
 public:
  ServicosJanelaComDiario(ServicosJanela& interno, DiarioAtualizacao& diario)
      : interno_(interno), diario_(diario) {}
  void MsgBox(const std::string& texto, EstiloCaixa estilo, const std::string& titulo) override;
  // The question and its answer both go to the journal.
  bool PerguntaSimNao(const std::string& texto, const std::string& titulo) override;
  void DoEvents() override { interno_.DoEvents(); }

 protected:
  // The face underneath closes its window or records the status; its own
  // EncerraPrograma unwinds from here exactly as ours would.
  void AoEncerrar(int status) override { interno_.EncerraPrograma(status); }

 private:
  ServicosJanela& interno_;
  DiarioAtualizacao& diario_;
};

// A text box whose every non-empty text is also an event of kind `tipo`;
// the progress box's ("andamento") go through RegistraAndamento, which
// counts the copy's texts instead of writing each.
class CaixaTextoComDiario final : public CaixaTexto {
 public:
  CaixaTextoComDiario(CaixaTexto& interna, DiarioAtualizacao& diario, std::string tipo)
      : interna_(interna), diario_(diario), tipo_(std::move(tipo)) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override { return interna_.Texto(); }

 private:
  CaixaTexto& interna_;
  DiarioAtualizacao& diario_;
  std::string tipo_;
};

// The report box: when the run shows it, the whole report it holds goes to
// the journal, line by line.
class CaixaRelatorioComDiario final : public CaixaTextoMovel {
 public:
  CaixaRelatorioComDiario(CaixaTextoMovel& interna, DiarioAtualizacao& diario)
      : interna_(interna), diario_(diario) {}
  void DefineTexto(const std::string& texto) override { interna_.DefineTexto(texto); }
  std::string Texto() const override { return interna_.Texto(); }
  void DefineTop(int twips) override { interna_.DefineTop(twips); }
  void DefineLeft(int twips) override { interna_.DefineLeft(twips); }
  void DefineWidth(int twips) override { interna_.DefineWidth(twips); }
  void DefineHeight(int twips) override { interna_.DefineHeight(twips); }
  void DefineVisible(bool visivel) override;

 private:
  CaixaTextoMovel& interna_;
  DiarioAtualizacao& diario_;
};

// The window as the run sees it, with the progress box and the report box
// journalled.
class TelaComDiario final : public TelaAtualizacao {
 public:
  TelaComDiario(TelaAtualizacao& interna, DiarioAtualizacao& diario)
      : interna_(interna),
        andamento_(interna.txtAndamento(), diario, "andamento"),
        mensagem_(interna.txtMensagem(), diario) {}

  CaixaTexto& txtAndamento() override { return andamento_; }
  CaixaTextoMovel& txtMensagem() override { return mensagem_; }
  void DesabilitaIniciar() override { interna_.DesabilitaIniciar(); }
  ObjetoGenerico& frmAtualizaTavo() override { return interna_.frmAtualizaTavo(); }
  ObjetoGenerico& txtZip() override { return interna_.txtZip(); }
  // The amounts are shown, never journalled.
  Andamento& andamento() override { return interna_.andamento(); }

 private:
  TelaAtualizacao& interna_;
  CaixaTextoComDiario andamento_;
  CaixaRelatorioComDiario mensagem_;
};

// What the run did, beside what it showed: the archive made and each
// version applied, as journal lines.
class ObservadorComDiario final : public ObservadorAtualizacao {
 public:
  explicit ObservadorComDiario(DiarioAtualizacao& diario) : diario_(diario) {}
  void CopiaDeSegurancaFeita(const std::string& arquivo, uintmax_t bytes,
                             const std::string& afastado) override;
  void VersaoAplicada(const std::string& versao,
                      std::chrono::steady_clock::duration duracao) override;
  void CopiasRemovidas(const std::vector<std::string>& arquivos) override;

 private:
  DiarioAtualizacao& diario_;
};

// The journal's first line of a run: the program, its version, how it was
// started and from where.
void RegistraInicio(DiarioAtualizacao& diario, const std::string& modo,
                    const std::string& pastaPrograma);

// The journal's last line of a run: its exit status and what it means
// (`sentido`, or the meaning of the status).
void RegistraFim(DiarioAtualizacao& diario, int status, const char* sentido = nullptr);

}  // namespace tavo
