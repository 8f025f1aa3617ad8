#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/valor.h"

namespace tavo {

inline constexpr int adStateClosed = 0;
inline constexpr int adStateOpen = 1;

class Recordset;
class ChavesDoBanco;

// A database connection. The connection text is `key=value` pairs joined by
// ";" (Provider, Data Source, Jet OLEDB:Database Password, Mode; others are
// ignored), a value possibly in quotes (texto_conexao.h). Opening never
// creates a file; a wrong password fails at open; Mode=Read opens the file
// read-only. A step that meets another program's lock waits for it, up to
// the provider's wait, before it fails.
class ConexaoBanco {
 public:
  virtual ~ConexaoBanco() = default;
  virtual void Open(const std::string& textoConexao) = 0;
  virtual int State() const = 0;
  virtual void Close() = 0;
  // Begins a transaction that holds the write lock from its start (after
  // waiting for another program's), so that no write of it meets another
  // writer; on a read-only connection, one that only reads.
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  // Runs every statement of the text in order, stopping at the first that
  // fails; an empty text succeeds. "rollback" with no open transaction
  // succeeds and does nothing. Rows returned are discarded.
  virtual void Execute(const std::string& texto) = 0;
  // Runs one statement whose "?" placeholders take the values given, bound
  // as parameters, never pasted into the text.
  virtual void Execute(const std::string& texto, const std::vector<Valor>& parametros) = 0;
  // Whether a transaction begun on this connection is still open (false
  // when the connection is not open).
  virtual bool EmTransacao() const = 0;
};

// A forward-only record set. It reads its whole result when it opens, so
// statements executed while it is open never disturb its walk.
class Recordset {
 public:
  virtual ~Recordset() = default;
  // A query naming a column its table lacks fails with -2147217904.
  virtual void Open(const std::string& consulta, ConexaoBanco& conexao) = 0;
  // True once past the last row (at once for an empty result). Fails on a
  // record set that is not open.
  virtual bool EOF_() const = 0;
  // The current row's value of the column named in any letter case. Fails
  // on a record set that is not open, past the end, or for a missing column.
  virtual Valor Field(const std::string& coluna) const = 0;
  virtual void MoveNext() = 0;
  virtual int State() const = 0;
  // Fails on a record set that is not open.
  virtual void Close() = 0;
};

// Makes connection and record set objects.
class ProvedorBanco {
 public:
  virtual ~ProvedorBanco() = default;
  virtual std::unique_ptr<ConexaoBanco> NovaConexao() = 0;
  virtual std::unique_ptr<Recordset> NovoRecordset() = 0;
  // The raw keys the connections derived, for a provider that keeps them.
  virtual ChavesDoBanco* ChavesDaExecucao() { return nullptr; }
};

}  // namespace tavo
