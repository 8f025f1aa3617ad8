#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/copias_registradas.h"

namespace tavo {

// One backup as `--copias` shows it and `--restaurar N` counts it.
struct CopiaDaLista {
  std::filesystem::path arquivo;  // the database's archive
  int registro = -1;              // its line in the index; -1 for an archive no run recorded
};

// The backups, the newest first: the recorded runs, then the archives of
// the folder that no run recorded (made before the index), newest first.
// Runs whose archive is gone are left out.
std::vector<CopiaDaLista> ListaDeCopias(const CopiasRegistradas& indice);

// The list as text, one numbered line per backup.
std::string DescreveCopias(const CopiasRegistradas& indice, const std::vector<CopiaDaLista>& lista,
                           const std::string& pastaWindows);

// `AtualizaTavo --copias`: prints the list; 0, or 2 when the settings
// cannot be read.
int ExecutaListaCopias();

// Sizes as the program writes them: "2,0 MiB".
std::string TamanhoLegivel(uint64_t bytes);

}  // namespace tavo
