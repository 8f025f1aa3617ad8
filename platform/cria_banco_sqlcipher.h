#pragma once

#include <filesystem>
#include <string>

namespace tavo {

// Makes a new, empty SQLCipher database at the host path `arquivo`, keyed
// with `senha`, for the connection (which never creates a file) to open.
// For the tools that make databases; the updater itself never does. An
// existing file is never touched: it fails with 58. Other failures name the
// file and carry the system's or the engine's description, never the
// password; a file made before the failure is removed.
void CriaBancoSqlcipher(const std::filesystem::path& arquivo, const std::string& senha);

}  // namespace tavo
