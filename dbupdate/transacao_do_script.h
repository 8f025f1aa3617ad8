#pragma once

#include <string_view>

#include "platform/sistema_arquivos.h"

namespace tavo {

// Whether one batch, as the version script runner sends it, begins, ends or
// undoes a transaction itself, or holds what cannot run inside one: one of
// its statements starts with BEGIN, COMMIT, END or ROLLBACK (but not
// ROLLBACK TO, which goes back to a savepoint inside a transaction), or with
// VACUUM, ATTACH or DETACH, which the engine refuses inside a transaction,
// or PRAGMA, some of which it ignores or refuses there (foreign_keys,
// journal_mode). The statements are told apart as the
// engine tells them apart: ";" ends one, except inside quotes, comments and
// the body of a CREATE TRIGGER. A version whose script holds such a batch
// runs batch by batch, each taking effect as it goes, because the script
// has taken the transactions into its own hands; any other version runs in
// one transaction with its record, so that it is applied whole or not at
// all.
bool LoteControlaTransacao(std::string_view lote);

// Reads a version script with the runner's rules (an empty line or the end
// of the file ends it, GO ends a batch, lines of blanks and "*" comments
// are skipped) and tells whether any batch it would run controls a
// transaction itself. What a kill or a power cut in the middle of such a
// script leaves in the database cannot be undone. Failures of the reader go
// to the caller.
bool ScriptControlaTransacao(LeitorTexto& leitor);

}  // namespace tavo
