#pragma once

#include <cstdio>

namespace tavo {

// `AtualizaTavo --verificar`: whether an update from this package would
// start cleanly, without changing anything anywhere (the database is opened
// for reading only, nothing is created, the journal is not written). One
// Portuguese line per finding on `saida`:
//   "[ok] ..."      what holds;
//   "[aviso] ..."   what the update copes with (a read-only file it replaces);
//   "[impede] ..."  what would stop it, and why;
//   "[erro] ..."    what could not be checked at all;
// then one "Resultado: ..." line. Returns 0 when the update would start
// cleanly, 1 when something would stop it, 2 when the check itself could
// not be made (settings unreadable, no database, wrong password).
int ExecutaVerificacao(std::FILE* saida = stdout);

}  // namespace tavo
