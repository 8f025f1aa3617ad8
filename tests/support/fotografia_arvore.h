#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace tavo::teste {

// Every entry below a folder, the folder included: its kind, bytes, mode
// and modification time to the nanosecond, keyed by its path relative to
// the folder's parent. Equal pictures mean nothing was written, created,
// removed or touched. Entries named in `fora` (relative the same way) are
// left out.
std::map<std::string, std::string> FotografiaDaArvore(const std::filesystem::path& raiz,
                                                      const std::set<std::string>& fora = {});

}  // namespace tavo::teste
