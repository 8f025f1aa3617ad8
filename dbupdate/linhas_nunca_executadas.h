#pragma once

#include <string>
#include <vector>

#include "platform/sistema_arquivos.h"

namespace tavo {

// The lines of a version script that the runner will never send to the
// database, found by its own rules (regras_script.h) on the same reader.
// Line numbers count from 1, as an editor shows them.
struct LinhasNuncaExecutadas {
  // The truly empty line that ends the script early (0 when the script
  // runs to the end of its file).
  int linhaVazia = 0;
  // Statement lines collected since the last GO when the script ends: the
  // batch is dropped, never sent and never reported.
  std::vector<int> semGoNoFim;
  // Statement and GO lines after that empty line: never read at all.
  std::vector<int> depoisDaLinhaVazia;

  bool Nenhuma() const { return semGoNoFim.empty() && depoisDaLinhaVazia.empty(); }
};

// Reads the whole script through `leitor` (as the runner would, and on to
// the end of the file). Failures of the reader go to the caller.
LinhasNuncaExecutadas ProcuraLinhasNuncaExecutadas(LeitorTexto& leitor);

// The findings in Portuguese, one text each, naming `script` and the
// lines ("linhas 4 a 6, 9"); nothing when every line runs.
std::vector<std::string> DescreveLinhasNuncaExecutadas(const std::string& script,
                                                       const LinhasNuncaExecutadas& linhas);

}  // namespace tavo
