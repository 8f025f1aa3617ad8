#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/falha.h"
#include "platform/sistema_arquivos.h"

namespace tavo::teste {

// Test databases are real SQLCipher files, made and inspected with the
// engine directly, not through the service under test.

// Creates the file keyed with `senha` and runs `sql` on it; a file that
// is already there is opened and `sql` runs on what it holds. A new file is
// a copy of the one the same password and script made before.
void CriaBanco(const std::filesystem::path& arquivo, const std::string& senha,
               const std::string& sql);

// Runs a query and returns its rows, each row's values joined by "|" and
// null written as "NULL".
std::vector<std::string> ConsultaBanco(const std::filesystem::path& arquivo,
                                       const std::string& senha, const std::string& sql);

// The one password the unit tests key their databases with. It is not the
// shipped default, so that no test passes only because the default is used.
inline constexpr const char* kSenhaDeTeste = "senha-de-teste";

// The connection text the program builds for a database path and password.
std::string TextoConexaoDeTeste(const std::string& caminho, const std::string& senha);

// A file system that only resolves paths, for the database tests: a Windows
// path "x:\a\b" (any drive, "\" or "/" between parts) stands for raiz/a/b. Every other
// operation fails; the database service needs nothing else.
class CaminhosDeTeste : public SistemaArquivos {
 public:
  explicit CaminhosDeTeste(std::filesystem::path raiz) : raiz_(std::move(raiz)) {}

  std::filesystem::path CaminhoHost(const std::string& caminho) override;

  bool FolderExists(const std::string&) override { Nega(); }
  void CreateFolder(const std::string&) override { Nega(); }
  Pasta GetFolder(const std::string&) override { Nega(); }
  std::vector<Pasta> SubFolders(const Pasta&) override { Nega(); }
  std::vector<Arquivo> Files(const Pasta&) override { Nega(); }
  bool FileExists(const std::string&) override { Nega(); }
  std::unique_ptr<LeitorTexto> OpenTextFile(const std::string&) override { Nega(); }
  void CopyFile(const std::string&, const std::string&, SubstituiExistente) override { Nega(); }
  void DeleteFile(const std::string&, ApagaSomenteLeitura) override { Nega(); }
  void DeleteFolder(const std::string&, ApagaSomenteLeitura) override { Nega(); }
  void SetAttr(const std::string&, int) override { Nega(); }
  int GetAttr(const std::string&) override { Nega(); }

 private:
  [[noreturn]] static void Nega();
  std::filesystem::path raiz_;
};

}  // namespace tavo::teste
