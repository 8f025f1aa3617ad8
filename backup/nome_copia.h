#pragma once

#include <string>

namespace tavo {

// The backup archives of the database are named
// "DADOS_<installed version>_<ddmmyyyy>.zip" in the backup folder; a name
// taken aside keeps the prefix and the extension ("….1.zip").
inline constexpr const char* kPrefixoCopia = "DADOS_";

// Whether a file name is one of those archives, as the restore and the list
// of backups recognise them: the prefix, something after it, and ".zip" in
// any case at the end.
bool EhNomeDeCopiaDoBanco(const std::string& nome);

}  // namespace tavo
