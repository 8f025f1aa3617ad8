#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

// What an update run did, told to whoever keeps its record (the journal)
// as it happens, beside what the window shows. Every call has a no-op
// default, so a run without a record (a test, the check) passes the one
// ObservadorNulo gives.
class ObservadorAtualizacao {
 public:
  virtual ~ObservadorAtualizacao() = default;

  // The database's backup archive is in place under `arquivo` (Windows
  // form) and holds `bytes`. `afastado`, when not empty, is the name the
  // earlier archive of the same name (an earlier run that day) was moved to.
  virtual void CopiaDeSegurancaFeita(const std::string& /*arquivo*/, uintmax_t /*bytes*/,
                                     const std::string& /*afastado*/) {}

  // A pending version's script is about to run.
  virtual void VersaoComeca(const std::string& /*versao*/) {}

  // A version's script ran whole and the version was recorded, `duracao`
  // after its script began.
  virtual void VersaoAplicada(const std::string& /*versao*/,
                              std::chrono::steady_clock::duration /*duracao*/) {}

  // A version failed; `bloco` is its block of the error report.
  virtual void VersaoFalhou(const std::string& /*versao*/, const std::string& /*bloco*/) {}

  // After a successful run, the oldest backups beyond the number the
  // settings keep were removed: their archives' names.
  virtual void CopiasRemovidas(const std::vector<std::string>& /*arquivos*/) {}
};

// The observer that keeps no record.
inline ObservadorAtualizacao& ObservadorNulo() {
  static ObservadorAtualizacao nulo;
  return nulo;
}

}  // namespace tavo
