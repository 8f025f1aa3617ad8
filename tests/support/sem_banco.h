#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/banco.h"

namespace tavo::teste {

// A database provider for the parts that must never touch the database:
// any use fails the test and throws, so that the step goes no further.
class SemBanco final : public ProvedorBanco {
 public:
  std::unique_ptr<ConexaoBanco> NovaConexao() override { Recusa(); }
  std::unique_ptr<Recordset> NovoRecordset() override { Recusa(); }

 private:
  [[noreturn]] static void Recusa() {
    ADD_FAILURE() << "o banco de dados foi usado";
    throw std::logic_error("o banco de dados foi usado");
  }
};

}  // namespace tavo::teste
