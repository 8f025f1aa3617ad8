#include "platform/cria_banco_sqlcipher.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/apaga_segredo.h"
#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

[[noreturn]] void NaoCriou(const std::filesystem::path& arquivo, const std::string& motivo) {
  Levanta(numero::FalhaDoBanco,
          "Não foi possível criar o banco de dados '" + arquivo.string() + "': " + motivo);
}

void Cifra(sqlite3* db, const std::filesystem::path& arquivo, const std::string& senha) {
  sqlite3_stmt* st = nullptr;
  bool temCifra = false;
  if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &st, nullptr) == SQLITE_OK) {
    temCifra = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) &&
               *sqlite3_column_text(st, 0) != '\0';
  }
  sqlite3_finalize(st);
  if (!temCifra)
    NaoCriou(arquivo, "o motor do banco de dados não tem criptografia (SQLCipher ausente).");

  std::string chave = "PRAGMA key = '" + Replace(senha, "'", "''") + "'";
  const int rc = sqlite3_exec(db, chave.c_str(), nullptr, nullptr, nullptr);
  // The text held the password; leave nothing of it behind.
  ApagaSegredo(chave);
  if (rc != SQLITE_OK) NaoCriou(arquivo, sqlite3_errmsg(db));
  // The engine writes the file's first page, keyed, only once something is
  // written.
  if (sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) != SQLITE_OK)
    NaoCriou(arquivo, sqlite3_errmsg(db));
}

}  // namespace

void CriaBancoSqlcipher(const std::filesystem::path& arquivo, const std::string& senha) {
  // Made here, exclusively, so that an existing file is never touched; the
  // engine then takes the empty file for a new database.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      Levanta(numero::ArquivoJaExiste, "O arquivo já existe: " + arquivo.string());
    LevantaErroDoSistema(errno, arquivo.string());
  }
  ::close(fd);
  sqlite3* db = nullptr;
  try {
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      NaoCriou(arquivo, db ? sqlite3_errmsg(db) : "sem memória");
    Cifra(db, arquivo, senha);
    if (sqlite3_close(db) != SQLITE_OK) NaoCriou(arquivo, sqlite3_errmsg(db));
  } catch (...) {
    sqlite3_close_v2(db);
    std::error_code ignorado;
    std::filesystem::remove(arquivo, ignorado);
    throw;
  }
}

}  // namespace tavo
