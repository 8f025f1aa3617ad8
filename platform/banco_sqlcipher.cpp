#include "platform/banco_sqlcipher.h"

#include "platform/conexao_sqlcipher.h"
#include "platform/recordset_sqlcipher.h"

namespace tavo {

ProvedorSqlcipher::ProvedorSqlcipher(SistemaArquivos& fso) : fso_(fso) {}

std::unique_ptr<ConexaoBanco> ProvedorSqlcipher::NovaConexao() {
  return std::make_unique<ConexaoSqlcipher>(fso_);
}

std::unique_ptr<Recordset> ProvedorSqlcipher::NovoRecordset() {
  return std::make_unique<RecordsetSqlcipher>();
}

}  // namespace tavo
