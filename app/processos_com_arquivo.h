#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavo {

// A process that has one of the files open: its number and its command name.
struct ProcessoComArquivo {
  long pid = 0;
  std::string nome;
};

// The other processes that hold any of `arquivos` open, found through their
// descriptors under /proc (a file is matched by device and inode, so any
// name or link of it counts). A connection of SQLite that sits idle holds
// no lock on a database in rollback mode, so only its open descriptor tells
// that it is there. Files that do not exist are skipped; processes whose
// descriptors this user may not read are not seen (root sees them all).
std::vector<ProcessoComArquivo> ProcessosComArquivoAberto(
    const std::vector<std::filesystem::path>& arquivos);

// "1234 (php-fpm), 1300 (sqlcipher)".
std::string DescreveProcessos(const std::vector<ProcessoComArquivo>& processos);

}  // namespace tavo
