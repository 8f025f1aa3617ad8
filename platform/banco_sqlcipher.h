#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/banco.h"
#include "platform/banco_chaves.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The database service: connections and record sets over SQLCipher files.
// Data Sources are resolved through the program's file-system object. Each
// connection waits up to `espera` for a lock another program holds. The
// keys derived from the password are kept for the provider's lifetime, so
// its connections must not outlive it.
class ProvedorSqlcipher : public ProvedorBanco {
 public:
  static constexpr std::chrono::seconds kEsperaPadrao{30};

  explicit ProvedorSqlcipher(SistemaArquivos& fso, std::chrono::seconds espera = kEsperaPadrao);
  std::unique_ptr<ConexaoBanco> NovaConexao() override;
  std::unique_ptr<Recordset> NovoRecordset() override;

  // The raw keys this provider's connections use, for the tests.
  const ChavesDoBanco& Chaves() const { return chaves_; }
  ChavesDoBanco* ChavesDaExecucao() override { return &chaves_; }

  // A file (host path) whose contents are thrown away when the program
  // ends, such as a copy the rehearsal runs on: the connections that write
  // it never wait for the disk (PRAGMA synchronous = OFF), since nothing of
  // it must outlast a power cut. Its journal and everything the engine does
  // with it are as for any other file.
  void DispensaDescarga(const std::filesystem::path& arquivo) { semDescarga_ = arquivo; }

 private:
  SistemaArquivos& fso_;
  std::chrono::seconds espera_;
  ChavesDoBanco chaves_;
  std::filesystem::path semDescarga_;
};

}  // namespace tavo
