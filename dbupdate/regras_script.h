#pragma once

#include <string>

#include "platform/texto.h"

namespace tavo {

// What each line of a version script is, as the runner reads it. The
// runner and the lint that finds lines it will never run both decide by
// these, so that they cannot come to disagree.

// A line as the runner looks at it: blanks (the space alone) stripped at
// both ends; a tab stays.
inline std::string LinhaDeScriptAparada(const std::string& lida) {
  return Trim(lida);
}

// "GO" in any case, alone on its (stripped) line: the batch so far is sent.
inline bool EhLinhaGo(const std::string& aparada) {
  return aparada.size() == 2 && (aparada[0] == 'G' || aparada[0] == 'g') &&
         (aparada[1] == 'O' || aparada[1] == 'o');
}

// Nothing but blanks, or a comment ("*" first): read and ignored.
inline bool EhLinhaIgnorada(const std::string& aparada) {
  return aparada.empty() || aparada[0] == '*';
}

}  // namespace tavo
