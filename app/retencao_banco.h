#pragma once

namespace tavo {

// `AtualizaTavo --interno-retem-banco`, started by the backup step alone
// (backup/banco_retido.h): holds the database it is handed still until the
// program lets go. Returns the exit status.
int ExecutaRetencaoDoBanco();

}  // namespace tavo
