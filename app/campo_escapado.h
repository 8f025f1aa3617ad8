#pragma once

#include <string>

namespace tavo {

// A value written as one tab-separated field of a line in the backup
// folder's own files (the index of backups, a run's list of web files): a
// backslash, a tab and the line ends become two-character escapes, so that a
// file name holding any of them stays one field of one line.
std::string EscapaCampo(const std::string& valor);

// The value back from its field; an unknown escape gives its character.
std::string DesescapaCampo(const std::string& campo);

}  // namespace tavo
