#pragma once

#include <string>

namespace tavo {

// `AtualizaTavo --restaurar [ARQUIVO]`: puts the database of a backup
// archive back in place. Without a name, the newest DADOS_*.zip of the
// backup folder; a bare name is sought there, anything else is a path.
//
// Under the update lock, the archive's one entry is unpacked beside the
// database into a temporary file, its CRC checked, the file opened with the
// configured password and quick_check'ed; only then does the current
// database move aside (QUEL_DAT.mdb.antes-restauracao-<data>) and the
// restored file take its name, both flushed to disk with their folder. Any
// failure leaves the current database as it was and no temporary file.
//
// Says on standard output what it restored (archive, version inside) and
// returns 0; otherwise says why on standard error and returns 2. Both go to
// the journal.
int ExecutaRestauracao(const std::string& arquivo);

}  // namespace tavo
