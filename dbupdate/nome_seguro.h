#pragma once

#include <string>

namespace tavo {

// Whether a text taken from the package or the database (a version label,
// a component of a version line) may stand as part of one file name in a
// folder the program writes to or deletes from: it holds no folder
// separator ("\" or "/"), no ":" (which names a drive), no control
// character, and is not "." or "..", which name a folder by themselves.
// Dots inside a name ("2005.0..x") stay where they are: they cannot leave
// the folder. The backup archive's name and a version script's name both
// obey this one rule.
bool NomeSeguroParaArquivo(const std::string& parte);

// What a description may show of such a text: control characters as "?".
std::string NomeLegivel(const std::string& parte);

}  // namespace tavo
