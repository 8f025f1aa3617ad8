#pragma once

#include <cstdio>

namespace tavo {

// `AtualizaTavo --ensaiar`: the update rehearsed on a copy of this
// school's own database, changing nothing anywhere. Prints the check's
// findings first (as `--verificar`), then takes a consistent copy of the
// database (held as the backup holds it) into an unnamed private file and
// runs on it exactly what the update would, by the same code: the built-in
// adjustments and every pending version's script, each recorded. No web
// file is copied, no script is removed, the journal is not written, and
// the copy is gone with the process however it ends.
//
// One line per version: "[ok]" or "[falha]" and the time it took; for a
// failure, the report the update would show, byte for byte; then the
// totals and one "Resultado do ensaio: ..." line. Returns 0 when the
// update would succeed, 1 when it would not (a version or the sequence
// would fail, or the check found what would stop it), 2 when the rehearsal
// could not be made.
int ExecutaEnsaio(std::FILE* saida = stdout);

}  // namespace tavo
