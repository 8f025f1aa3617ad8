#pragma once

#include <cstdint>
#include <filesystem>

#include "backup/kit/temporario_zip.h"

namespace tavo::kit {

struct PedidoZip {
  std::filesystem::path origem;   // the one file to put in the archive
  std::filesystem::path destino;  // the archive to write
  int nivel = 6;                  // deflate level, 0 to 9
  FormaTemporario temporario = FormaTemporario::SemNomeSePossivel;
};

// Writes a zip archive at `destino` holding `origem` under its own file
// name, deflated in parallel on every processor. The archive is made in a
// temporary file in the folder of `destino` (TemporarioZip, unnamed where the
// file system allows), readable and writable by its owner only, flushed to
// disk and read back; only when both are done and it checks out is it put in
// place (ColocaNoLugar). The archive holds the whole database, so it keeps
// those permissions. Named temporary archives that dead runs left in that
// folder are removed first. Returns addZIP's result; on a failure the
// temporary file is gone and an earlier archive is as it was.
int16_t EscreveArquivoZip(const PedidoZip& pedido);

}  // namespace tavo::kit
