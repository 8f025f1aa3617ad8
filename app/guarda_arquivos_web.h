#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/lista_da_copia.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// What the copy of `pacote` into the web root will replace and create, found
// by the same walk and the same target names as the copy itself (folders in
// lower case, each name looked up without regard to letter case).
std::vector<ItemDaCopia> ListaOQueACopiaMuda(SistemaArquivos& fso, const std::string& pastaPrograma,
                                             const Pasta& pacote);

// Keeps each file about to be replaced in the new host folder `pasta`, under
// its place in the list: a hard link where the folder is on the same file
// system (the copy replaces a file by renaming a new one over it, so the old
// bytes stay whole under the link), a copy otherwise. Flushed to disk.
void GuardaSubstituidos(const std::vector<ItemDaCopia>& itens, const std::filesystem::path& pasta);

// Writes the kept files into the standard zip `zip` (stored, each under its
// path below the web root, with its mode and time, in the list's order),
// reads it back whole (every CRC checked, every kept file in its place) and
// gives true; false with `erro` said otherwise, leaving no zip.
bool ZipaGuardados(const std::vector<ItemDaCopia>& itens, const std::filesystem::path& pasta,
                   const std::filesystem::path& zip, std::string& erro);

// The same from the list as written on disk (GravaListaDaCopia gave
// `marca`), read a line at a time as the zip is written and again as it is
// checked, so that the items need not be held meanwhile. A list that is no
// longer the one written, whole, makes no zip.
bool ZipaGuardados(const std::filesystem::path& lista, const MarcaDaLista& marca,
                   const std::filesystem::path& pasta, const std::filesystem::path& zip,
                   std::string& erro);

// Removes a folder of kept files and what it holds.
void RemovePastaDeGuardados(const std::filesystem::path& pasta);

}  // namespace tavo
