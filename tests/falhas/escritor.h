#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tavo::teste {

// Another program writing into the school's database, as the web
// application does: a process of its own that commits batches of rows
// (and rewrites the previous batch, so that pages all over the file change)
// from Comeca until it is told to stop, waiting for locks as a web server does. Each
// batch it saw committed is written to a record file, so that a test can
// tell whether anything committed was lost.
class Escritor {
 public:
  static constexpr int kLinhasPorLote = 200;

  // How it treats a database in WAL mode, as web applications do: leaving
  // it to the engine's own checkpoints, or also asking for one itself
  // after every other batch (one that never waits) and for one that
  // empties the -wal after every tenth (waiting for readers).
  enum class Checkpoints { DoMotor, AlemDosDoMotor };

  Escritor(const std::filesystem::path& banco, const std::string& senha,
           const std::filesystem::path& pasta, Checkpoints checkpoints = Checkpoints::DoMotor);
  ~Escritor();
  Escritor(const Escritor&) = delete;
  Escritor& operator=(const Escritor&) = delete;

  // Whether the writer has opened the database and waits for Comeca.
  bool Pronto() const;
  // Lets it write.
  void Comeca();
  // The batches committed so far, as the writer saw them.
  int LotesGravados() const;
  // The number of the last batch it saw committed (batches are numbered
  // on from those the database already holds), 0 before the first.
  int UltimoLoteGravado() const;
  // Stops after the batch in hand; gives the writer's exit status.
  int Para();

  // One batch too large for the cache, begun and never ended: the writer is
  // killed in the middle, leaving a hot journal beside the file.
  static void MorreNoMeioDeUmLote(const std::filesystem::path& banco, const std::string& senha);

  // A web request that never ends, in WAL mode: a process keeps a read
  // transaction open on one snapshot while a batch is committed after it,
  // so no checkpoint can copy that batch into the main file. Returns once
  // both are in place; the process stays until it is killed (its pid).
  static pid_t LeitorParadoAtrasDeUmLote(const std::filesystem::path& banco,
                                         const std::string& senha);

 private:
  pid_t pid_ = -1;
  std::filesystem::path registro_, parar_, pronto_, comeca_;
};

}  // namespace tavo::teste
