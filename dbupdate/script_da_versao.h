#pragma once

#include <string>

namespace tavo {

// The script of one version line of the control file: the file
// "<c0>.<c1>.txt" beside the program, named by the line's first two
// dot-separated components. The runner, the check and the mark of an
// interrupted run all name it and judge it by this one rule.
struct ScriptDaVersao {
  std::string c0;
  std::string c1;

  // The line's components; raises as Componente does when the line has
  // fewer than two.
  static ScriptDaVersao DaLinha(const std::string& linha);
  // The same, read in place: when the second component is missing the
  // first stays read, so that a report can still name what the line held.
  void LeDaLinha(const std::string& linha);

  // "<c0>.<c1>.txt".
  std::string Nome() const;
  // The script's Windows path in the program folder `pastaPrograma`.
  std::string Caminho(const std::string& pastaPrograma) const;
  // Whether both components may stand in a file name of a folder the
  // program deletes from (nome_seguro.h): they cannot step out of the
  // program folder nor name another drive.
  bool Seguro() const;
};

}  // namespace tavo
