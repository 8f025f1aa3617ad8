#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/falha.h"

struct sqlite3;

namespace tavo {

// The database file a connection works on, as the program wrote it, and
// how long its connection waits for another program's lock.
struct ArquivoDoMotor {
  std::string fonte;
  std::chrono::seconds espera{0};
};

// The failure for what the engine reported last on `db` while running
// `texto`, told by the engine's result code: a missing column, a missing
// table and a syntax error get the numbers callers test for, anything else
// -2147467259. A lock that outlasted the wait says so, naming the file. The
// description is Portuguese, shows the start of the text and keeps the
// engine's message.
Falha FalhaDoMotor(sqlite3* db, std::string_view texto, const ArquivoDoMotor& arquivo);

// What a lock that outlasted the wait did, for a description: another
// program kept `oQue` (the file, as the description names it) locked for
// longer than the connection waits.
std::string DescricaoDaTrava(std::string_view oQue, std::chrono::seconds espera);

// The text cut to a length fit for a description, never inside a
// character.
std::string Resumo(std::string_view texto);

}  // namespace tavo
