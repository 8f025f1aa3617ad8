#include "tests/support/banco_de_teste.h"

#include <sqlcipher/sqlite3.h>

#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <system_error>

namespace tavo::teste {
namespace {

sqlite3* Abre(const std::filesystem::path& arquivo, const std::string& senha, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(arquivo.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "sem memória";
    sqlite3_close(db);
    throw std::runtime_error("abrir " + arquivo.string() + ": " + msg);
  }
  std::string chave = "PRAGMA key = '";
  for (char c : senha) chave += c == '\'' ? std::string("''") : std::string(1, c);
  chave += "';";
  sqlite3_exec(db, chave.c_str(), nullptr, nullptr, nullptr);
  return db;
}

void Executa(const std::filesystem::path& arquivo, const std::string& senha,
             const std::string& sql) {
  sqlite3* db = Abre(arquivo, senha, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  char* erro = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
    std::string msg = erro ? erro : "?";
    sqlite3_free(erro);
    sqlite3_close(db);
    throw std::runtime_error("sql de teste: " + msg);
  }
  sqlite3_close(db);
}

// Keying a new database costs a key derivation, which dominates the time
// of a test that makes a few. Every test runs in a process of its own, so
// the databases made are kept across processes in the build folder, one
// file per password and script, and copied where a test wants one. Each is
// written under a name of its own and renamed into place whole, so tests
// running side by side never see half of one.
std::filesystem::path Modelo(const std::string& senha, const std::string& sql) {
  namespace fs = std::filesystem;
  const fs::path pasta = TAVO_MODELOS_DE_BANCO;
  const size_t chave = std::hash<std::string>{}(senha + '\0' + sql);
  const fs::path modelo = pasta / (std::to_string(chave) + ".db");
  if (fs::exists(modelo)) return modelo;
  fs::create_directories(pasta);
  const fs::path provisorio =
      pasta / (std::to_string(chave) + "." + std::to_string(::getpid()) + ".novo");
  fs::remove(provisorio);
  Executa(provisorio, senha, sql);
  fs::rename(provisorio, modelo);
  return modelo;
}

}  // namespace

void CriaBanco(const std::filesystem::path& arquivo, const std::string& senha,
               const std::string& sql) {
  if (arquivo.has_parent_path()) std::filesystem::create_directories(arquivo.parent_path());
  if (std::filesystem::exists(arquivo)) {
    Executa(arquivo, senha, sql);
    return;
  }
  std::filesystem::copy_file(Modelo(senha, sql), arquivo);
}

std::vector<std::string> ConsultaBanco(const std::filesystem::path& arquivo,
                                       const std::string& senha, const std::string& sql) {
  sqlite3* db = Abre(arquivo, senha, SQLITE_OPEN_READONLY);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("consulta de teste: " + msg);
  }
  std::vector<std::string> linhas;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string linha;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) linha += "|";
      const unsigned char* t = sqlite3_column_text(st, c);
      linha += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    linhas.push_back(linha);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return linhas;
}

std::string TextoConexaoDeTeste(const std::string& caminho, const std::string& senha) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + caminho +
         ";Persist Security Info=False;Jet OLEDB:Database Password=" + senha;
}

std::filesystem::path CaminhosDeTeste::CaminhoHost(const std::string& caminho) {
  std::string resto = caminho;
  if (resto.size() >= 2 && resto[1] == ':') resto.erase(0, 2);
  std::filesystem::path host = raiz_;
  size_t ini = 0;
  while (ini <= resto.size()) {
    size_t fim = resto.find_first_of("\\/", ini);
    if (fim == std::string::npos) fim = resto.size();
    if (fim > ini) host /= resto.substr(ini, fim - ini);
    ini = fim + 1;
  }
  return host;
}

void CaminhosDeTeste::Nega() {
  throw std::logic_error("CaminhosDeTeste só resolve caminhos");
}

}  // namespace tavo::teste
