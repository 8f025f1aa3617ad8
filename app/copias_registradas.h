#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavo {

// What one update run left in the backup folder, as the run recorded it.
struct CopiaRegistrada {
  std::string execucao;      // the run: "ddmmyyyy-hhmmss-PID"
  std::string momento;       // when it backed up: "06/12/2007 10:00:00"
  std::string arquivo;       // the database's archive, its name now
  uint64_t dispositivo = 0;  // which file it is, to follow the kit's renames
  uint64_t inode = 0;
  std::string versaoAntes;   // the installed version it backed up
  std::string versaoDepois;  // the installed version when the run ended
  std::string aplicadas;     // the versions the run applied, ", " between
  std::string web;           // the zip of the web files it replaced, if any
  std::string lista;         // the list of what the copy replaced and created
  std::string guardados;     // the folder of links kept until the zip is whole
  std::string fim;           // "sucesso", "relatório"; empty: the run did not end
  std::string desfeita;      // when a restore undid it; empty if never
  std::string substituidos;  // how many web files the copy was to replace
  std::string criados;       // how many files and folders it was to create

  // A run that may have changed the server: it applied a version, copied
  // web files, or did not live to say what it did.
  bool Mudou() const { return !aplicadas.empty() || !lista.empty() || fim.empty(); }
};

// The index of the backups: bkp_atualizacao/copias.txt, one line per run in
// the order the runs made them, each field "name=value" with a tab between
// (a tab, a line break or a backslash inside a value is escaped). It is
// only written under the update lock, in whole: a new file flushed to disk
// and renamed over the old one, so that a crash leaves one or the other.
//
// Archive names in it stay true: the kit renames an earlier archive of the
// same name aside ("….1.zip" is the oldest) and every archive is found
// again by its device and inode.
class CopiasRegistradas {
 public:
  // The index of the host folder `pasta` (missing: no backups recorded).
  static CopiasRegistradas Le(const std::filesystem::path& pasta);

  // Writes it back (a Falha naming the file when it cannot).
  void Grava() const;

  // Brings each archive's name up to date where the kit moved it aside.
  void SegueRenomeacoes();

  CopiaRegistrada* Procura(const std::string& execucao);

  const std::filesystem::path& pasta() const { return pasta_; }
  std::vector<CopiaRegistrada>& copias() { return copias_; }
  const std::vector<CopiaRegistrada>& copias() const { return copias_; }

  static constexpr const char* kNomeArquivo = "copias.txt";

 private:
  std::filesystem::path pasta_;
  std::vector<CopiaRegistrada> copias_;
};

// The archive's device and inode; false when it does not exist.
bool IdentidadeDoArquivo(const std::filesystem::path& arquivo, uint64_t& dispositivo,
                         uint64_t& inode);

}  // namespace tavo
