#pragma once

#include <string>
#include <vector>

namespace tavo {

// What the command line asks the program to do.
enum class Modo {
  Janela,     // no option: the window
  SemJanela,  // --sem-janela: the same run, unattended
  Verificar,  // --verificar: the check that changes nothing
  Ensaiar,    // --ensaiar: the update rehearsed on a copy of the database
  Restaurar,  // --restaurar [ARQUIVO | N]: back to a backup
  Copias,     // --copias: the list of backups
  Ajuda,      // --ajuda, --help
  Versao,     // --versao, --version
  Invalida,   // anything else; `erro` says what
};

struct Opcoes {
  Modo modo = Modo::Janela;
  // The archive --restaurar was given; empty for the newest one.
  std::string arquivo;
  std::string erro;
};

// Reads the arguments after the program's name. One mode at a time; an
// unknown option or a second mode gives Modo::Invalida with a Portuguese
// description.
Opcoes LeOpcoes(const std::vector<std::string>& argumentos);

// The text --ajuda prints.
std::string TextoAjuda();

// The program's version as its version record shows it ("1.00").
std::string VersaoDoPrograma();

}  // namespace tavo
