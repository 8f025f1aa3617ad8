#pragma once

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/lista_da_copia.h"
#include "nucleo/conexao_compartilhada.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// What an update run leaves for the way back, in the index of backups
// (copias_registradas.h), recorded as the run goes, under its update lock:
// the archive of the database (its final name), the version before, what
// the copy of the web files replaced and created, the versions applied.
//
// A record that cannot be written never stops the update: the backup is
// already in place, and the run says so on standard error.
class RegistroDaExecucao {
 public:
  // After the backup: the run, its archive and the version it backed up.
  // The archives of earlier runs that the kit renamed aside get their new
  // names.
  RegistroDaExecucao(SistemaArquivos& fso, const Relogio& relogio, const std::string& arquivoZip,
                     const std::string& versaoAntes);
  RegistroDaExecucao(const RegistroDaExecucao&) = delete;
  RegistroDaExecucao& operator=(const RegistroDaExecucao&) = delete;
  ~RegistroDaExecucao();

  // Just before the copy: keeps the web files it will replace (linked into
  // the backup folder, see guarda_arquivos_web.h) with the list of what it
  // will create, both on disk before the copy starts, then writes the zip
  // of the kept files beside the archive while the update goes on. A copy
  // that changes nothing keeps nothing. True when what the copy will change
  // is recorded, so that DesfazCopia can put it back; false when the run
  // could not be recorded (the copy then cannot be undone).
  bool GuardaArquivosWeb(SistemaArquivos& fso, const std::string& pastaPrograma,
                         const Pasta& pacote);

  // Puts the web root back as it was before the copy (the restore's own way
  // back, VoltaDosArquivosWeb): the replaced files with their bytes, mode and
  // time, the created files and the emptied created folders removed. When
  // all of it went back, the run is forgotten: its line, list and kept files
  // leave the backup folder, and only the archive of the database stays, as
  // when no web file had been copied. Otherwise the run stays recorded, for
  // a restore to finish, and false is returned with the reason on standard
  // error.
  //
  // `tambemAInterrompida`: this run resumes one killed in its copy, with the
  // database untouched; that run's copy is put back too, and recorded as
  // undone.
  bool DesfazCopia(bool tambemAInterrompida = false);

  // At the end of the run: the version now installed (read through its own
  // connection, read-only) and from it the versions of `versoes` applied;
  // whether it ended in success. After a success, the backups beyond the
  // `manter` newest are removed (0 keeps all); returns the archives removed.
  std::vector<std::string> Conclui(ConexaoCompartilhada& banco, const std::string& caminhoBanco,
                                   const std::vector<std::string>& versoes, bool sucesso,
                                   unsigned manter);

 private:
  void TerminaZip();
  void Grava();
  void Avisa(const std::string& texto);

  const Relogio& relogio_;
  std::filesystem::path pasta_;
  std::string execucao_;
  std::string versaoAntes_;
  bool registrado_ = false;
  std::future<bool> zip_;
  std::string erroZip_;
};

// The version lines a run applied: those the sequence would run from the
// installed label `antes` (versoes_pendentes.h), in order, up to the one
// that left `depois` recorded. A line the sequence skipped, being older than
// one before it, is not among them.
std::vector<std::string> VersoesAplicadas(const std::vector<std::string>& versoes,
                                          const std::string& antes, const std::string& depois);

// Removes the backups beyond the `manter` newest of the host backup folder
// `pasta`: their archives, kept web files and lists, and their lines.
// Returns the names of the archives removed, oldest first.
std::vector<std::string> PodaCopias(const std::filesystem::path& pasta, unsigned manter);

}  // namespace tavo
