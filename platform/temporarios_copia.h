#pragma once

#include <string>
#include <unordered_set>

namespace tavo {

// The temporary files a copy writes beside the file it replaces are hidden
// and say whose they are: ".~tavo-PID-N", the writing process and a running
// count. A process killed in mid-copy leaves its temporary behind, in a
// folder the web server may serve; the next copy into that folder removes
// it.

// A temporary name in the host folder `pasta` that no other copy uses; the
// full host path. The file is still to be created (exclusively, which
// settles the rare clash with a leftover).
std::string NomeTemporario(const std::string& pasta);
// The same name alone, for a folder open as a descriptor.
std::string NomeDeTemporario();
// The same as a number, whose name NomeDoTemporario gives, for a batch that
// keeps one for each of its copies until it ends.
unsigned long NumeroDeTemporario();
std::string NomeDoTemporario(unsigned long numero);

// Whether `nome` is such a temporary's name; then `processo` is its writer.
bool EhTemporarioDaCopia(const std::string& nome, long& processo);

// Removes the temporary files that copies of processes no longer running
// left in the host folder `pasta`, each folder once in this object's life.
// A temporary whose writer still runs is never touched: its process is
// there and began before the file last changed (a process with that
// number that began later took a dead writer's number). Only plain files
// are removed. True when something was removed.
class TemporariosAbandonados {
 public:
  bool RemoveUmaVez(const std::string& pasta);

 private:
  std::unordered_set<std::string> vistas_;
};

// The same, every time it is called.
bool RemoveTemporariosAbandonados(const std::string& pasta);

}  // namespace tavo
