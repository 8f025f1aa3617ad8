/*
 * Forks child processes that write to an encrypted SQLite database through connections of their
 * own while the parent goes on. The long-running writer is steered by marker files: it announces
 * itself, waits to be let go, then commits and records batches until the stop file appears, so
 * Pronto, Comeca and Para belong in that order. The two static methods use a pipe instead, on
 * which the child sends one byte once the database is in the wanted state.
 */
#include "tests/falhas/escritor.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

sqlite3* Abre(const fs::path& banco, const std::string& senha) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(3);
  const std::string chave = "PRAGMA key = '" + senha + "'";
  if (sqlite3_exec(db, chave.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
  sqlite3_busy_timeout(db, 60000);
  if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS escrita (lote integer, n integer, dados blob)",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    _exit(4);
  return db;
}

// Builds a single INSERT, which commits by itself outside a transaction. Lote(7, 200, 1000) adds
// rows n = 1 to 200 of batch 7, each with 1000 random bytes.
std::string Lote(int lote, int linhas, int bytes) {
  return "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
         std::to_string(linhas) + ") INSERT INTO escrita SELECT " + std::to_string(lote) +
         ", n, randomblob(" + std::to_string(bytes) + ") FROM c";
}

}  // namespace

Escritor::Escritor(const fs::path& banco, const std::string& senha, const fs::path& pasta,
                   Checkpoints checkpoints)
    : registro_(pasta / "lotes-gravados.txt"),
      parar_(pasta / "escritor-para"),
      pronto_(pasta / "escritor-pronto"),
      comeca_(pasta / "escritor-comeca") {
  // Done before the fork: a stop file left by an earlier writer would end this one at once, and
  // removing files later could delete the child's own ready mark.
  for (const auto& f : {parar_, registro_, pronto_, comeca_}) fs::remove(f);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  // The parent leaves here; the child never returns from the constructor and ends only through
  // _exit or a signal, so it runs none of the caller's code.
  if (pid_ != 0) return;

  sqlite3* db = Abre(banco, senha);
  const int registro = ::open(registro_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  int lote = 0;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT coalesce(max(lote), 0) FROM escrita", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) lote = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  std::ofstream(pronto_).put('\n');
  while (!fs::exists(comeca_)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  while (!fs::exists(parar_)) {
    ++lote;
    const std::string reescreve =
        "UPDATE escrita SET dados = randomblob(1000) WHERE lote = " + std::to_string(lote - 1);
    // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, Lote(lote, kLinhasPorLote, 1000).c_str(), nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, reescreve.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(5);
    const std::string linha = std::to_string(lote) + "\n";
    // Written after COMMIT, so a kill between the two can leave a committed batch unrecorded, but
    // never a recorded one uncommitted.
    if (::write(registro, linha.data(), linha.size()) < 0) _exit(6);
    // Outside WAL mode these answer and do nothing.
    if (checkpoints == Checkpoints::AlemDosDoMotor && lote % 2 == 0 &&
        sqlite3_exec(
            db,
            lote % 10 == 0 ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(PASSIVE)",
            nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(7);
  }
  sqlite3_close(db);
  _exit(0);
}

Escritor::~Escritor() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

int Escritor::UltimoLoteGravado() const {
  // Only whole lines: the writer may be in the middle of one.
  std::ifstream f(registro_);
  const std::string tudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t fim = tudo.rfind('\n');
  if (fim == std::string::npos) return 0;
  const size_t inicio = tudo.rfind('\n', fim - 1);
  // For "12\n13\n1" the last newline is at 5 and the one before at 2, so the text from 3 on is
  // read and stoi stops at the newline, giving 13.
  return std::stoi(tudo.substr(inicio == std::string::npos || fim == 0 ? 0 : inicio + 1));
}

bool Escritor::Pronto() const {
  return fs::exists(pronto_);
}

void Escritor::Comeca() {
  std::ofstream(comeca_).put('\n');
}

// Counts this writer's batches only: if the database already held 12, after three more this gives
// 3 and UltimoLoteGravado 15.
int Escritor::LotesGravados() const {
  std::ifstream f(registro_);
  int n = 0;
  std::string linha;
  while (std::getline(f, linha)) ++n;
  return n;
}

// Call Comeca first, since a writer still waiting for it does not look at the stop file. Gives -1
// if a signal ended the writer.
int Escritor::Para() {
  std::ofstream(parar_).put('\n');
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // Already reaped, so the destructor must not signal this pid.
  pid_ = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void Escritor::MorreNoMeioDeUmLote(const fs::path& banco, const std::string& senha) {
  int pronto[2];
  if (::pipe(pronto) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(pronto[0]);
    sqlite3* db = Abre(banco, senha);
    // 8 MB of new rows and a rewrite of the whole table outgrow the page
    // cache, so pages are written into the file before the commit.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, Lote(-1, 8000, 1000).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "UPDATE escrita SET dados = randomblob(1000)", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
      _exit(5);
    if (::write(pronto[1], "x", 1) != 1) _exit(6);
    for (;;) ::pause();
  }
  ::close(pronto[1]);
  char c = 0;
  // The parent closed its write end, so a child that exits early gives end of file here instead of
  // a wait without end.
  const bool chegou = ::read(pronto[0], &c, 1) == 1;
  ::close(pronto[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!chegou) throw std::runtime_error("o escritor não chegou ao meio do lote");
}

pid_t Escritor::LeitorParadoAtrasDeUmLote(const fs::path& banco, const std::string& senha) {
  int pronto[2];
  if (::pipe(pronto) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(pronto[0]);
    sqlite3* escreve = Abre(banco, senha);
    sqlite3* le = Abre(banco, senha);
    // The order matters: the SELECT fixes the reader's snapshot before the batch commits, and
    // automatic checkpoints are off beforehand.
    if (sqlite3_exec(escreve, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(le, "BEGIN; SELECT count(*) FROM escrita;", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(escreve, Lote(-2, 50, 100).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(5);
    if (::write(pronto[1], "x", 1) != 1) _exit(6);
    for (;;) ::pause();
  }
  ::close(pronto[1]);
  char c = 0;
  const bool chegou = ::read(pronto[0], &c, 1) == 1;
  ::close(pronto[0]);
  if (!chegou) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("o leitor não chegou a ficar parado");
  }
  // The caller now has to kill and reap this process.
  return pid;
}

}  // namespace tavo::teste
