#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavo::teste {

// Test databases are real SQLCipher files, made and inspected with the
// engine directly, not through the service under test.

// Creates (or opens) the file keyed with `senha` and runs `sql` on it.
void CriaBanco(const std::filesystem::path& arquivo, const std::string& senha,
               const std::string& sql);

// Runs a query and returns its rows, each row's values joined by "|" and
// null written as "NULL".
std::vector<std::string> ConsultaBanco(const std::filesystem::path& arquivo,
                                       const std::string& senha, const std::string& sql);

}  // namespace tavo::teste
