#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/banco.h"

namespace tavo {

// A provider whose every connection opens the database for reading only
// ("Mode=Read" in the connection text), for what must look at a database
// without changing it: the check before an update, the restored file
// before it takes the database's place.
class ProvedorSomenteLeitura final : public ProvedorBanco {
 public:
  explicit ProvedorSomenteLeitura(ProvedorBanco& interno) : interno_(interno) {}
  std::unique_ptr<ConexaoBanco> NovaConexao() override;
  std::unique_ptr<Recordset> NovoRecordset() override;

 private:
  ProvedorBanco& interno_;
};

// The mode goes in front: the password, pasted unquoted at the end of the
// text, runs on to the text's end.
std::string ComLeituraSomente(const std::string& textoConexao);

}  // namespace tavo
