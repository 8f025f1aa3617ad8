#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavo {

// One thing the copy of the web files is about to change, as the update
// run wrote it down before the copy.
struct ItemDaCopia {
  enum Tipo : char {
    Substituido = 'S',    // a file the copy replaces: its old bytes are kept
    ArquivoCriado = 'C',  // a file the copy creates
    PastaCriada = 'P',    // a folder the copy creates
  };
  Tipo tipo = Substituido;
  // On the host. A plain string: a run may list a hundred thousand files,
  // and a filesystem::path keeps each of its components besides the whole.
  std::string caminho;
  std::string entrada;  // the file's name in the zip of kept files
  // The replaced file's mode, owner and modification time, read before the
  // copy made it writable.
  mode_t modo = 0;
  uid_t dono = 0;
  gid_t grupo = 0;
  int64_t segundos = 0;
  int64_t nanossegundos = 0;
};

// What a list held as it was written, its size and CRC-32, to tell when
// read again whether it is still that list, whole.
struct MarcaDaLista {
  uint64_t bytes = 0;
  uint32_t crc = 0;
  bool operator==(const MarcaDaLista&) const = default;
};

// The list, one line per item (fields tab-separated, the path escaped like
// the index of backups), written whole and flushed before the copy starts.
MarcaDaLista GravaListaDaCopia(const std::filesystem::path& arquivo,
                               const std::vector<ItemDaCopia>& itens);

// Reads it back; a Falha naming the file when it cannot be read.
std::vector<ItemDaCopia> LeListaDaCopia(const std::filesystem::path& arquivo);

// Reads it back an item at a time, so that a long list need not be held:
// Proximo gives false at its end, a Falha naming the file for a damaged
// line; Lida is the mark of what was read so far.
class LeitorDaListaDaCopia {
 public:
  explicit LeitorDaListaDaCopia(const std::filesystem::path& arquivo);
  bool Proximo(ItemDaCopia& item);
  MarcaDaLista Lida() const { return lida_; }

 private:
  std::filesystem::path arquivo_;
  std::ifstream entrada_;
  std::string linha_;
  MarcaDaLista lida_;
};

// The name a replaced file has in the folder of links: its place in the list.
std::string NomeNaPastaDeGuardados(size_t indice);

// Writes a whole file and flushes it, under a temporary name first; a Falha
// naming `arquivo` when it cannot.
void GravaArquivoInteiro(const std::filesystem::path& arquivo, const std::string& conteudo);

}  // namespace tavo
