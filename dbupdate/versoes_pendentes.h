#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

// Which versions of the control file's list an update would run. The
// sequence, the check, the rehearsal and the mark of an interrupted run all
// decide by these, so that what the tools say is pending is what the run
// applies.

// The version number of a label or a control line: its second
// dot-separated component read as a 16-bit integer ("2005.12.x" is 12).
// Raises as the conversion does when it cannot be read: the sequence stops
// at such a line.
int16_t NumeroDaVersao(const std::string& rotulo);

// How many lines of the list the sequence visits: all but the last slot,
// the empty one the control file's final line break leaves.
size_t LinhasVisitadas(const std::vector<std::string>& versoes);

// What the sequence would run, walking the list from `primeiro` on above the
// installed version number `instalada`: a line runs when its number is above
// the installed one, and once recorded its number is the installed one.
struct VersoesAPlicar {
  // The pending lines, in the order they would run.
  std::vector<std::string> linhas;
  // Whether the walk stopped at a line whose number cannot be read, where
  // the sequence would stop too; then that line and the reason.
  bool paraEmIlegivel = false;
  std::string ilegivel;
  std::string motivo;
};
VersoesAPlicar ListaVersoesPendentes(const std::vector<std::string>& versoes, size_t primeiro,
                                     int16_t instalada);

}  // namespace tavo
