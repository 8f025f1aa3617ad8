#pragma once

#include <string>
#include <vector>

#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The journal of the program's runs: bkp_atualizacao\atualizacao.log beside
// the backups, UTF-8, appended to, one line per event with the Brazilian
// date and time, so that support can read what happened even after the
// window was closed.
//
// The journal lives in the backup folder, which the update run itself
// creates: until that folder exists the lines wait in memory and go to the
// file at the first event after it appears. A run that ends before (no
// control file, a first run whose database does not open) therefore leaves
// no journal, and a server that was never updated gets no new folder.
//
// The configured password is never written: should any text carry it, it
// is masked. A journal that cannot be written never stops the run; it is
// said once on standard error.
class DiarioAtualizacao {
 public:
  DiarioAtualizacao(SistemaArquivos& fso, const Relogio& relogio, std::string senha);
  DiarioAtualizacao(const DiarioAtualizacao&) = delete;
  DiarioAtualizacao& operator=(const DiarioAtualizacao&) = delete;
  ~DiarioAtualizacao();

  // One event: `tipo` names it ("andamento", "mensagem", ...). A text of
  // several lines gives one journal line for each, all with the same date,
  // time and kind.
  void Registra(const std::string& tipo, const std::string& texto);

  // The journal's file name inside the backup folder.
  static constexpr const char* kNomeArquivo = "atualizacao.log";

 private:
  bool Abre();
  void Descarrega();
  std::string Limpa(const std::string& texto) const;

  SistemaArquivos& fso_;
  const Relogio& relogio_;
  std::string senha_;
  std::vector<std::string> pendentes_;
  int descritor_ = -1;
  bool falhou_ = false;
};

}  // namespace tavo
