#pragma once

#include <memory>

#include "platform/banco.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The database service: connections and record sets over SQLCipher files.
// Data Sources are resolved through the program's file-system object.
class ProvedorSqlcipher : public ProvedorBanco {
 public:
  explicit ProvedorSqlcipher(SistemaArquivos& fso);
  std::unique_ptr<ConexaoBanco> NovaConexao() override;
  std::unique_ptr<Recordset> NovoRecordset() override;

 private:
  SistemaArquivos& fso_;
};

}  // namespace tavo
