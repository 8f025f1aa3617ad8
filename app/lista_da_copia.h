#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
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
  std::filesystem::path caminho;  // on the host
  std::string entrada;            // the file's name in the zip of kept files
  // The replaced file's mode, owner and modification time, read before the
  // copy made it writable.
  mode_t modo = 0;
  uid_t dono = 0;
  gid_t grupo = 0;
  int64_t segundos = 0;
  int64_t nanossegundos = 0;
};

// The list, one line per item (fields tab-separated, the path escaped like
// the index of backups), written whole and flushed before the copy starts.
void GravaListaDaCopia(const std::filesystem::path& arquivo, const std::vector<ItemDaCopia>& itens);

// Reads it back; a Falha naming the file when it cannot be read.
std::vector<ItemDaCopia> LeListaDaCopia(const std::filesystem::path& arquivo);

// The name a replaced file has in the folder of links: its place in the list.
std::string NomeNaPastaDeGuardados(size_t indice);

// Writes a whole file and flushes it, under a temporary name first; a Falha
// naming `arquivo` when it cannot.
void GravaArquivoInteiro(const std::filesystem::path& arquivo, const std::string& conteudo);

}  // namespace tavo
