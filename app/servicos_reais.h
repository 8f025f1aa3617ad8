#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos_disco.h"

namespace tavo {

// The platform services the real program runs on, made from the settings.
// The window and the unattended mode both start from here.
class ServicosReais {
 public:
  explicit ServicosReais(const Configuracao& configuracao);
  ServicosReais(const ServicosReais&) = delete;
  ServicosReais& operator=(const ServicosReais&) = delete;

  // The program-wide values over these services, with the window services
  // of the face that runs the program. They must not outlive this object.
  Programa NovoPrograma(ServicosJanela& janela);

  SistemaArquivosDisco fso;
  ProvedorSqlcipher provedor;
  RelogioDoSistema relogio;
  std::string pastaPrograma;

  // For what must keep the password out of its output (the journal masks it).
  const std::string& SenhaBanco() const { return senhaBanco_; }

 private:
  std::string senhaBanco_;
  std::chrono::seconds esperaBanco_;
  unsigned copiasAManter_ = 0;
};

// Reads the settings the environment names and makes the services. A
// settings file that cannot be read fails (a Falha naming the file and the
// line, never the password).
std::unique_ptr<ServicosReais> MontaServicosReais();

// The same, for the program's entry: settings that cannot be read end the
// start-up like any of its failures, with "Ocorreu um erro: " and the
// description in an error box. Gives nothing then.
std::unique_ptr<ServicosReais> MontaServicosReaisOuAvisa(ServicosJanela& janela);

}  // namespace tavo
