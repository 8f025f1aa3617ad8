#pragma once

#include <chrono>
#include <string>

#include "platform/mapa_unidades.h"

namespace tavo {

// The program's settings. One INI file, named by ATUALIZATAVO_CONFIG, else
// /etc/atualizatavo/atualizatavo.ini; the default file missing means every
// default, a named one missing is a failure.
//
//     [banco]
//     senha = ...
//
// The password is the rest of its line, as written: nothing in it is a
// comment and it has no length limit. The blanks around it are not part of
// it; one that begins or ends with a blank or a double quote is written
// between double quotes (senha = " ab " is " ab " without the quotes).
//     espera_segundos = 30
//     [unidades]
//     C = /srv/escola
struct Configuracao {
  std::string senhaBanco;
  // How long a database step waits for a lock another program holds on the
  // file before it fails: a whole number of seconds, 0 to 3600.
  std::chrono::seconds esperaBanco{30};
  MapaUnidades unidades;
  // [copias] manter: how many backups an update that succeeds leaves, the
  // newest; 0 (no setting) keeps them all.
  unsigned copiasAManter = 0;
};

// The file that holds the settings, as the environment names it.
std::string ArquivoDeConfiguracao();

// Reads the settings. A line that cannot be read, an unknown section or key,
// a wait that is not a whole number of seconds from 0 to 3600, or a drive
// folder that does not exist fails with 13, naming the file and
// the line; a file that exists but cannot be read (a folder, no permission)
// fails with 75; a missing file gives every default unless `deveExistir`,
// when it fails with 53 naming it. The password itself never appears in a
// failure.
Configuracao LeConfiguracao(const std::string& arquivo, bool deveExistir = false);

// The settings of the file the environment names (ArquivoDeConfiguracao):
// one named by ATUALIZATAVO_CONFIG must exist.
Configuracao LeConfiguracaoDoAmbiente();

}  // namespace tavo
