#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/falha.h"

struct sqlite3;

namespace tavo {

// The failure for what the engine reported last on `db` while running
// `texto`: a missing column, a missing table and a syntax error get the
// numbers callers test for, anything else -2147467259. The description is
// Portuguese, shows the start of the text and keeps the engine's message.
Falha FalhaDoMotor(sqlite3* db, std::string_view texto);

// The text cut to a length fit for a description, never inside a
// character.
std::string Resumo(std::string_view texto);

}  // namespace tavo
