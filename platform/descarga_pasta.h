#pragma once

#include <filesystem>
#include <string>

namespace tavo {

// Makes the entries of the host folder `pasta` durable: what was created,
// renamed or removed in it survives a power cut once this returns. A folder
// that cannot be flushed fails with the system's error, naming `nome` (the
// path as the program wrote it).
void DescarregaPasta(const std::filesystem::path& pasta, const std::string& nome);

// The same where a folder that cannot be flushed changes nothing for the
// caller (what it wrote there is whole either way, only perhaps not yet on
// the disk): a failure is let go.
void DescarregaPastaSePuder(const std::filesystem::path& pasta);

}  // namespace tavo
