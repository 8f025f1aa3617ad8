#pragma once

#include <filesystem>
#include <string>

namespace tavo {

// Makes the entries of the host folder `pasta` durable: what was created,
// renamed or removed in it survives a power cut once this returns. A folder
// that cannot be flushed fails with the system's error, naming `nome` (the
// path as the program wrote it).
void DescarregaPasta(const std::filesystem::path& pasta, const std::string& nome);

}  // namespace tavo
