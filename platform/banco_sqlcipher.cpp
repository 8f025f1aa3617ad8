#include "platform/banco_sqlcipher.h"

#include "platform/conexao_sqlcipher.h"
#include "platform/recordset_sqlcipher.h"

namespace tavo {

ProvedorSqlcipher::ProvedorSqlcipher(SistemaArquivos& fso, std::chrono::seconds espera)
    : fso_(fso), espera_(espera) {}

std::unique_ptr<ConexaoBanco> ProvedorSqlcipher::NovaConexao() {
  return std::make_unique<ConexaoSqlcipher>(fso_, chaves_, espera_, semDescarga_);
}

std::unique_ptr<Recordset> ProvedorSqlcipher::NovoRecordset() {
  return std::make_unique<RecordsetSqlcipher>();
}

}  // namespace tavo
