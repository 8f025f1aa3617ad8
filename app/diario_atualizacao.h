#pragma once

#include <string>
#include <vector>

#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The journal of the program's runs: bkp_atualizacao\atualizacao.log beside
// the backups, appended to, one line per event:
//
//     06/12/2007 10:00:00 [4711-100000] andamento: Aguarde! Criando cópia de segurança...
//
// the Brazilian date and time, the run (its process number and the time it
// started, so that the lines of two runs writing at once never mix), the
// event's kind and its text. Support can read what happened even after the
// window was closed.
//
// The journal lives in the backup folder, which the update run itself
// creates: until that folder exists the lines wait in memory and go to the
// file at the first event after it appears. A run that ends before (no
// control file, a first run whose database does not open) therefore leaves
// no journal, and a server that was never updated gets no new folder.
//
// The journal is always the program's own file and always UTF-8: a link
// there (symbolic or hard, to a file elsewhere) or anything but a regular
// file is not written to, and a byte that is no part of a UTF-8 character
// is written as \xNN (a control character as U+FFFD). The configured
// password is never written, however short: every occurrence is masked.
// A journal that cannot be written never stops the run; it is said once
// on standard error.
class DiarioAtualizacao {
 public:
  DiarioAtualizacao(SistemaArquivos& fso, const Relogio& relogio, std::string senha);
  DiarioAtualizacao(const DiarioAtualizacao&) = delete;
  DiarioAtualizacao& operator=(const DiarioAtualizacao&) = delete;
  ~DiarioAtualizacao();

  // One event of kind `tipo`: the way any part of the program adds a line
  // of its own. A text of several lines gives one journal line for each,
  // all with the same date, time, run and kind. The kinds written today:
  //   início, pacote, fim          the run's start, its package, its status
  //   andamento, mensagem, relatório   what the window showed
  //   cópia de segurança           the archive made: name, size, and the
  //                                earlier archive's new name
  //   cópia                        how many web files were copied, or where
  //                                the copy stopped
  //   versão aplicada              each version recorded, with its time
  //   restauração                  what a restore chose and did
  //   cópias removidas             the backups a successful run pruned
  void Registra(const std::string& tipo, const std::string& texto);

  // A progress text. The copy's own ("Lendo a subpasta …", "Copiando o
  // arquivo …"), one per folder and file, are counted instead of written:
  // when the copy is over one "cópia" line says how many files it copied,
  // and when another event comes first (the run failed) it names the last
  // of them, where the copy stopped. Every other text is an "andamento".
  void RegistraAndamento(const std::string& texto);

  // The run's name in every line: "<process number>-<hhmmss of its start>".
  const std::string& Execucao() const { return execucao_; }

  // The journal's file name inside the backup folder.
  static constexpr const char* kNomeArquivo = "atualizacao.log";

 private:
  bool Abre();
  void Descarrega();
  void Acrescenta(const std::string& tipo, const std::string& texto);
  void FechaCopia(bool interrompida);
  void Avisa(const std::string& texto) const;
  std::string Limpa(const std::string& texto) const;

  SistemaArquivos& fso_;
  const Relogio& relogio_;
  std::string senha_;
  std::string execucao_;
  std::vector<std::string> pendentes_;
  int descritor_ = -1;
  bool falhou_ = false;

  // The copy under way: the texts counted and the last one.
  bool emCopia_ = false;
  long long arquivosCopiados_ = 0;
  long long pastasLidas_ = 0;
  std::string ultimoDaCopia_;
};

}  // namespace tavo
