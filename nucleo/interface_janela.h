#pragma once

#include <cstdint>
#include <string>

#include "nucleo/status_saida.h"
#include "platform/valor.h"

namespace tavo {

// Message-box styles the program uses, valued as the platform values them.
enum class EstiloCaixa {
  Critico = 16,
  Informacao = 64,
};

inline constexpr const char* kTituloAplicacao = "AtualizaTavo";

// Thrown to end the program at once, on the update's own path only. It is
// not a failure: no handling mode catches it, so no further step of any
// caller runs while it unwinds to the face that ran the update (the window
// or the unattended mode), which leaves with `status`. The operator tools
// never end the program this way: what would end the update is a Falha to
// them (QuandoNaoAbre::LevantaFalha, LeControleDoPacote).
struct ProgramaEncerrado {
  int status;
};

// What the program needs of the window toolkit besides its controls:
// message boxes, yielding, and ending the program. The window, the
// unattended mode and the tests each provide one.
class ServicosJanela {
 public:
  virtual ~ServicosJanela() = default;

  // Shows a modal box with one OK button and returns once it is closed.
  virtual void MsgBox(const std::string& texto, EstiloCaixa estilo,
                      const std::string& titulo = kTituloAplicacao) = 0;

  // Shows a modal box that asks a question, with the buttons Sim and Não,
  // Não being the default (Enter, Escape and closing the box answer Não);
  // returns once it is answered, true for Sim.
  virtual bool PerguntaSimNao(const std::string& texto,
                              const std::string& titulo = kTituloAplicacao) = 0;

  // Lets the window process all pending events, then returns.
  virtual void DoEvents() = 0;

  // Ends the program at once with the given exit status (StatusSaida): no
  // further step of the caller runs, and no window is shown again.
  [[noreturn]] void EncerraPrograma(int status) {
    AoEncerrar(status);
    throw ProgramaEncerrado{status};
  }

 protected:
  // Lets a face close its window or record the status before unwinding.
  virtual void AoEncerrar(int /*status*/) {}
};

// A text box as the procedures that write progress see it.
class CaixaTexto {
 public:
  virtual ~CaixaTexto() = default;
  virtual void DefineTexto(const std::string& texto) = 0;
  virtual std::string Texto() const = 0;
};

// A control handed over as a generic object whose properties are read by
// name at call time (the compression kit reads "Hwnd" this way). A missing
// property fails with 438.
class ObjetoGenerico {
 public:
  virtual ~ObjetoGenerico() = default;
  virtual Valor Propriedade(const std::string& nome) const = 0;
};

}  // namespace tavo
