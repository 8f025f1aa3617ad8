#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/banco.h"
#include "tools/gerador_escola.h"

namespace tavo::demo {

// Writes the generated rows into an open database connection. The rows of
// each table are gathered and inserted many at a time, by one statement
// whose values are bound as parameters: a statement per row would spend
// more time being prepared than inserting. The caller keeps the
// transaction; Conclui writes what is still gathered.
class GravadorBanco final : public DestinoLinhas {
 public:
  GravadorBanco(ProvedorBanco& provedor, ConexaoBanco& conexao)
      : provedor_(provedor), conexao_(conexao) {}

  void Grava(const std::string& tabela, std::vector<Valor> linha) override;
  int64_t Tamanho() override;
  void Conclui();

 private:
  struct Pendentes {
    size_t colunas = 0;
    size_t linhas = 0;
    std::vector<Valor> valores;
    std::string instrucaoCheia;  // the statement for a full batch
  };

  void Descarrega(const std::string& tabela, Pendentes& p);
  // The whole number a pragma of the engine answers.
  int64_t Pragma(const std::string& nome);

  ProvedorBanco& provedor_;
  ConexaoBanco& conexao_;
  std::map<std::string, Pendentes> pendentes_;
};

}  // namespace tavo::demo
