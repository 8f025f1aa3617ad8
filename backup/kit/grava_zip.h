#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "backup/kit/deflate_paralelo.h"
#include "backup/kit/fila_tarefas.h"
#include "backup/kit/verifica_zip.h"

namespace tavo::kit {

struct EntradaZip {
  std::string nome;         // the entry's name inside the archive
  std::time_t modificacao;  // the file's last change, kept as the entry's date
  uint64_t tamanho;         // the file's size when it was opened
};

// Writes into the empty file open at `destino` a zip archive with one
// entry: the file open at `origem`, read to its end and deflated at `nivel`
// on the threads of `fila`, stored raw into the container. zip64 fields are
// used only where the sizes need them. What is written is already being
// flushed to disk while the rest is compressed (DescargaAntecipada); the
// final flush is the caller's. When `verificacao` is given, it is told
// where the data begin, of each chunk and of each write, so that it reads
// the chunks back while the rest is written; its Conclui is the caller's.
// Returns what was written, for the check that reads it back; a failure
// throws ErroKit.
Compactado GravaZip(int origem, const EntradaZip& entrada, int nivel, FilaTarefas& fila,
                    int destino, VerificacaoDoZip* verificacao = nullptr);

}  // namespace tavo::kit
