#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nucleo/interface_janela.h"
#include "platform/relogio.h"

namespace tavo::teste {

// Window services for tests: every message box is recorded and answered at
// once, yields are counted, and the end of the program is recorded (the
// ProgramaEncerrado it throws still unwinds the caller).
class JanelaDeTeste : public ServicosJanela {
 public:
  struct Mensagem {
    std::string texto;
    EstiloCaixa estilo;
    std::string titulo;
  };

  void MsgBox(const std::string& texto, EstiloCaixa estilo, const std::string& titulo) override {
    mensagens.push_back({texto, estilo, titulo});
  }
  bool PerguntaSimNao(const std::string& texto, const std::string& titulo) override {
    perguntas.push_back({texto, EstiloCaixa::Critico, titulo});
    return respostaSimNao;
  }
  void DoEvents() override {
    ++cessoes;
    if (aoCeder) aoCeder();
  }

  std::vector<Mensagem> mensagens;
  // Every question asked, and the answer given to all (Não unless set).
  std::vector<Mensagem> perguntas;
  bool respostaSimNao = false;
  int cessoes = 0;
  int statusFinal = -1;  // -1 while the program has not been ended
  std::function<void()> aoCeder;

 protected:
  void AoEncerrar(int status) override { statusFinal = status; }
};

// A clock that stands still at a chosen local moment.
class RelogioFixo : public Relogio {
 public:
  explicit RelogioFixo(std::time_t instante) : instante(instante) {}
  std::time_t Agora() const override { return instante; }
  std::time_t instante;
};

// The local-time instant of a calendar moment.
std::time_t InstanteLocal(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);

// A text box that keeps its text and every text it was given.
class CaixaDeTeste : public CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override {
    texto_ = texto;
    historico.push_back(texto);
  }
  std::string Texto() const override { return texto_; }
  std::vector<std::string> historico;

 private:
  std::string texto_;
};

}  // namespace tavo::teste
