#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sistema_arquivos.h"

namespace tavo {

// Where an update run stands, kept on disk while it works so that a run
// that never reached its end (a kill, a power cut) is known afterwards: the
// next run and the check say which run it was, in which phase it stopped,
// and what the next run will do. The mark is a small text file in the
// backup folder, written whole or not at all (a new file flushed to disk
// and renamed over the old one, the folder flushed too), and removed when
// the run ends in any way it can report.
enum class FaseDaAtualizacao {
  Backup,  // the database is being archived; nothing changed yet
  // The web files are being copied, the database's check perhaps not
  // answered yet; the database is untouched, and the next run checks it
  // again before it changes anything in it.
  Copia,
  Ajustes,  // the built-in adjustments (one transaction)
  Versao,   // a version's script and record
  Remocao,  // every version applied; the package's files are being removed
  Desconhecida,
};

struct MarcaDaAtualizacao {
  // When the run began, as the journal writes it: dd/mm/aaaa hh:mm:ss.
  std::string inicio;
  // The package folder the run came from (Windows form).
  std::string pacote;
  FaseDaAtualizacao fase = FaseDaAtualizacao::Desconhecida;
  // For FaseDaAtualizacao::Versao: the version line.
  std::string versao;
};

// The mark's file in a backup folder (host path).
std::filesystem::path ArquivoDaMarca(const std::filesystem::path& pastaBackup);

// Writes the mark, replacing what the file held, and makes it durable
// before it returns. Fails (a Falha naming the file) when it cannot.
void GravaMarca(const std::filesystem::path& arquivo, const MarcaDaAtualizacao& marca);

// The mark a run left, or nothing when there is none. A file that cannot be
// read or understood still tells that a run was interrupted: its phase is
// FaseDaAtualizacao::Desconhecida.
std::optional<MarcaDaAtualizacao> LeMarca(const std::filesystem::path& arquivo);

// Removes the mark durably; a missing mark is no failure. Never fails: a
// mark that stays only makes the next run say that this one was
// interrupted.
void ApagaMarca(const std::filesystem::path& arquivo) noexcept;

// In Portuguese, for the operator: which run was interrupted and where
// ("A atualização iniciada em 06/12/2007 10:00:00 a partir de
// C:\temp_atualiza_tavo foi interrompida durante a versão 2005.3.").
std::string DescreveInterrupcao(const MarcaDaAtualizacao& marca);

// Who the sentence below speaks of: the check speaks of the next run, a
// run that finds the mark of its own doing.
enum class QuemRetoma { ProximaExecucao, EstaExecucao };

// In Portuguese: what the next run (or this one) does about it. For an
// interruption inside a version: `versaoJaAplicada` tells that the version
// was committed before the kill (it came between the record and the next
// step); otherwise `scriptControlaTransacao` tells whether that version's
// script controls its own transactions (transacao_do_script.h), so that
// what it did before the interruption may have stayed.
std::string DescreveProximaExecucao(const MarcaDaAtualizacao& marca, bool versaoJaAplicada,
                                    bool scriptControlaTransacao,
                                    QuemRetoma quem = QuemRetoma::ProximaExecucao);

// Whether the version line is already in the database whose installed
// label is `instalada`, by the sequence's own rule (its number is not
// greater); false when either number cannot be read.
bool VersaoJaAplicada(const std::string& linha, const std::string& instalada);

// Whether the script of a version line, in the package folder, holds a
// batch that controls a transaction itself; false when there is no such
// script or it cannot be read.
bool VersaoControlaTransacao(SistemaArquivos& fso, const std::string& pastaPrograma,
                             const std::string& linha);

// For the check before an update: the mark a run left in the backup
// folder, read through `fso`, as the lines to show (which run, which
// phase; what the next run will do); empty when no run was interrupted.
// `versaoInstalada` is the database's installed label as LeVersaoBanco
// reads it (empty when it could not be read).
std::vector<std::string> AtualizacaoInterrompida(SistemaArquivos& fso,
                                                 const std::string& pastaPrograma,
                                                 const std::string& versaoInstalada);

// Whether any line of the version list (positions 0 to N-1 of `versoes`,
// the empty last position left out) is newer than the installed label, by
// the sequence's own rule. A line or label whose number cannot be read
// counts as pending: the update then runs and reports it.
bool HaVersaoPendente(const std::vector<std::string>& versoes, const std::string& instalada);

}  // namespace tavo
