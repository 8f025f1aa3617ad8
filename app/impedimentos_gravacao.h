#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sistema_arquivos.h"

namespace tavo {

// Whether a file or folder on the host can be written, by the rule the
// file-system service enforces itself: read-only means the owner's write
// bit is clear, whoever runs the program (the updater usually runs as
// root, for whom the kernel ignores permission bits), and the kernel must
// agree as well (a read-only mount, another owner). A folder must also be
// one that can be entered. When not, `motivo` says why.
bool PodeGravar(const std::filesystem::path& caminho, std::string& motivo);

// What would stop an update after it began writing, found before it
// changes anything, without writing, creating or waiting for anything:
//   - the database file, or its folder, that cannot be written;
//   - its update lock file that is not a plain file (a link, a folder, a
//     FIFO) or cannot be opened for writing;
//   - a folder of the web root that the package's files go into (or the
//     nearest existing one above a folder still to be made) that cannot
//     be written, or a file standing where the package brings a folder.
// One Portuguese text each; none when nothing stands in the way. A
// database whose folder is missing, or a missing package folder, is left
// to the update's own words. The check before an update reports each as
// "[impede]"; the update refuses to begin on any of them.
std::vector<std::string> ImpedimentosDeGravacao(SistemaArquivos& fso,
                                                const std::string& caminhoBanco,
                                                const std::string& pastaPrograma);

}  // namespace tavo
