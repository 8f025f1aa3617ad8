#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/banco.h"
#include "platform/banco_chaves.h"
#include "platform/falha_sqlcipher.h"
#include "platform/sistema_arquivos.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavo {

// A connection to an SQLCipher database file. The Data Source of the
// connection text is a Windows path, resolved through the file-system
// service; the password keys the file, through the raw key `chaves` keeps
// for it when the file takes one. While another program holds a lock on the
// file, every step waits up to `espera` before it fails. Each commit waits
// until it is on the disk, except on the file `semDescarga` (host path, or
// empty), whose contents are thrown away.
class ConexaoSqlcipher final : public ConexaoBanco {
 public:
  ConexaoSqlcipher(SistemaArquivos& fso, ChavesDoBanco& chaves, std::chrono::seconds espera,
                   std::filesystem::path semDescarga = {});
  ~ConexaoSqlcipher() override;
  ConexaoSqlcipher(const ConexaoSqlcipher&) = delete;
  ConexaoSqlcipher& operator=(const ConexaoSqlcipher&) = delete;

  // Never creates the file. A missing file, a wrong password and a file
  // that is not a database fail here (-2147467259), naming the Data Source;
  // neither the password nor the connection text is ever part of the
  // description. Mode=Read opens the file read-only: nothing is ever
  // written to it or beside it.
  void Open(const std::string& textoConexao) override;
  int State() const override;
  // Closes the file; a transaction still open is rolled back.
  void Close() override;
  void BeginTrans() override;
  void CommitTrans() override;
  void Execute(const std::string& texto) override;
  void Execute(const std::string& texto, const std::vector<Valor>& parametros) override;
  bool EmTransacao() const override;

  // The engine's handle, for the record sets opened on this connection.
  // Fails (3709) when the connection is not open.
  sqlite3* Motor() const;
  // The file open on this connection, for the failures of its engine.
  const ArquivoDoMotor& Arquivo() const { return arquivo_; }

 private:
  sqlite3* AbertoOuFalha() const;
  void DescartaPreparada();

  SistemaArquivos& fso_;
  ChavesDoBanco& chaves_;
  std::filesystem::path semDescarga_;
  ArquivoDoMotor arquivo_;
  sqlite3* db_ = nullptr;
  // The last statement run with parameters, kept prepared: a caller that
  // runs the same text over and over (a batch of inserts) prepares it once.
  std::string textoPreparado_;
  sqlite3_stmt* preparada_ = nullptr;
};

}  // namespace tavo
