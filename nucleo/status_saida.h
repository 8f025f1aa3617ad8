#pragma once

namespace tavo {

// The status the program leaves with, as the shell sees it. A plain enum
// on int: the window, the unattended mode and EncerraPrograma carry it as
// the process's exit status.
enum StatusSaida : int {
  // The update ran to its end, or the window was closed with nothing run.
  kStatusSucesso = 0,
  // The run ended with its error report shown.
  kStatusRelatorioErro = 1,
  // A failure message ended the program: a step that stops the update, or
  // a failure nothing handled (falha_nao_tratada.h).
  kStatusFalha = 2,
};

// The operator tools' own statuses: the check and the rehearsal say what an
// update would do, so their 1 means something else than the run's (a
// problem found before anything was changed, not a report of a run) and
// gets a name of its own. A tool that could not do its work at all ends as
// the program does when a failure stops it.
enum StatusVerificacao : int {
  // Nothing would stop the update.
  kVerificacaoSemImpedimento = 0,
  // Something found would stop the update (or the rehearsal's versions).
  kVerificacaoComImpedimento = 1,
  // The check or the rehearsal could not be made.
  kVerificacaoNaoFeita = kStatusFalha,
};

}  // namespace tavo
