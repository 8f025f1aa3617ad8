#pragma once

#include <string>
#include <vector>

#include "platform/banco.h"

namespace tavo {

// A forward-only record set over a connection of ConexaoSqlcipher. The
// whole result is read when it opens and the engine is let go at once, so
// statements executed on the connection while the record set is open never
// disturb its walk, and closing the connection leaves it readable.
class RecordsetSqlcipher final : public Recordset {
 public:
  // Fails when already open (3705), on a connection that is not open or
  // not of this provider (3709), and with the engine's failure otherwise;
  // a failed open leaves the record set closed.
  void Open(const std::string& consulta, ConexaoBanco& conexao) override;
  bool EOF_() const override;
  // A missing column fails with 3265, a read past the last row with 3021.
  Valor Field(const std::string& coluna) const override;
  void MoveNext() override;
  int State() const override;
  void Close() override;

 private:
  void FalhaSeFechado() const;

  bool aberto_ = false;
  std::vector<std::string> colunas_;
  std::vector<std::vector<Valor>> linhas_;
  size_t atual_ = 0;
};

}  // namespace tavo
