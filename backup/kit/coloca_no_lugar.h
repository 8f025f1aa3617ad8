#pragma once

#include <filesystem>
#include <functional>

namespace tavo::kit {

// Puts the finished temporary file at `destino`. Whatever is already there
// (the archive of an earlier run the same day) is never destroyed: it is
// first renamed aside to the first free name of the form "<name>.1.zip",
// "<name>.2.zip", ... Neither rename ever replaces an existing entry; when
// the second one fails, the first is undone and the temporary file is still
// where it was. A failure throws ErroKit.
void ColocaNoLugar(const std::filesystem::path& temporario, const std::filesystem::path& destino);

// The same for a file that `liga` gives a name: it returns 0 or an errno,
// EEXIST when the name is taken, and never replaces an entry.
void ColocaNoLugar(const std::function<int(const std::filesystem::path&)>& liga,
                   const std::filesystem::path& destino);

// Flushes the folder's entries to disk, so that the renames survive a crash.
void SincronizaPasta(const std::filesystem::path& pasta);

// The n-th name aside of `destino`: "DADOS_x.zip" gives "DADOS_x.<n>.zip".
std::filesystem::path NomeAfastado(const std::filesystem::path& destino, unsigned n);

}  // namespace tavo::kit
