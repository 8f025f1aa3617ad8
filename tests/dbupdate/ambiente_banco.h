#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nucleo/caminhos_fixos.h"
#include "nucleo/programa.h"
#include "platform/banco.h"
#include "platform/banco_sqlcipher.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {

// Passes everything on to the real connection and keeps every statement
// text it was given, so that a test sees exactly which batches ran.
class ConexaoGravadora final : public ConexaoBanco {
 public:
  ConexaoGravadora(std::unique_ptr<ConexaoBanco> real, std::vector<std::string>& executados)
      : real_(std::move(real)), executados_(executados) {}
  void Open(const std::string& texto) override { real_->Open(texto); }
  int State() const override { return real_->State(); }
  void Close() override { real_->Close(); }
  void BeginTrans() override { real_->BeginTrans(); }
  void CommitTrans() override { real_->CommitTrans(); }
  void Execute(const std::string& texto) override {
    executados_.push_back(texto);
    real_->Execute(texto);
  }
  void Execute(const std::string& texto, const std::vector<Valor>& parametros) override {
    executados_.push_back(texto);
    real_->Execute(texto, parametros);
  }
  bool EmTransacao() const override { return real_->EmTransacao(); }

 private:
  std::unique_ptr<ConexaoBanco> real_;
  std::vector<std::string>& executados_;
};

class ProvedorGravador final : public ProvedorBanco {
 public:
  explicit ProvedorGravador(ProvedorBanco& real) : real_(real) {}
  std::unique_ptr<ConexaoBanco> NovaConexao() override {
    ++conexoes;
    return std::make_unique<ConexaoGravadora>(real_.NovaConexao(), executados);
  }
  std::unique_ptr<Recordset> NovoRecordset() override { return real_.NovoRecordset(); }

  std::vector<std::string> executados;
  int conexoes = 0;

 private:
  ProvedorBanco& real_;
};

inline MapaUnidades UnidadeCEm(const std::filesystem::path& pasta) {
  MapaUnidades mapa;
  mapa.Define('C', pasta);
  return mapa;
}

// The database tests' one fixture: a school server in a temporary folder.
// Drive C: is that folder, the database file (keyed with kSenhaDeTeste)
// stands where the web application keeps it, and the package folder is
// c:\pacote. Everything real: the file system, the SQLCipher provider and
// files on disk.
class AmbienteBanco {
 public:
  static constexpr const char* kSenha = kSenhaDeTeste;

  explicit AmbienteBanco(bool gravaExecucoes = false)
      : fso_(UnidadeCEm(raiz_.caminho())),
        real_(fso_),
        gravador_(real_),
        relogio(InstanteLocal(2024, 3, 5, 14, 7, 9)),
        p(fso_, gravaExecucoes ? static_cast<ProvedorBanco&>(gravador_) : real_, relogio, janela) {
    std::filesystem::create_directories(raiz_ / "pacote");
    std::filesystem::create_directories(raiz_ / "inetpub/wwwroot/tavo/bd");
    p.pastaPrograma = "C:\\pacote\\";
    p.CaminhoBanco = kCaminhoBanco;
    p.banco.senha = kSenha;
  }

  // The host folder that drive C: stands for.
  const std::filesystem::path& raiz() const { return raiz_.caminho(); }
  std::filesystem::path Banco() const { return raiz_ / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"; }

  void CriaBanco(const std::string& sql) { teste::CriaBanco(Banco(), kSenha, sql); }
  std::vector<std::string> Consulta(const std::string& sql) const {
    return ConsultaBanco(Banco(), kSenha, sql);
  }

  // Moves the program to another folder below C: (Windows form given).
  void ProgramaEm(const std::string& pastaWindows, const std::filesystem::path& pastaHost) {
    std::filesystem::create_directories(raiz_ / pastaHost);
    p.pastaPrograma = pastaWindows;
    pastaProgramaHost_ = pastaHost;
  }
  std::filesystem::path NoPrograma(const std::string& nome) const {
    return raiz_ / pastaProgramaHost_ / nome;
  }
  void EscreveNoPrograma(const std::string& nome, const std::string& bytes) const {
    EscreveArquivo(NoPrograma(nome), bytes);
  }

  SistemaArquivosDisco& fso() { return fso_; }
  const std::vector<std::string>& Executados() const { return gravador_.executados; }
  int ConexoesCriadas() const { return gravador_.conexoes; }

 private:
  PastaTemporaria raiz_;
  std::filesystem::path pastaProgramaHost_ = "pacote";
  SistemaArquivosDisco fso_;
  ProvedorSqlcipher real_;
  ProvedorGravador gravador_;

 public:
  RelogioFixo relogio;
  JanelaDeTeste janela;
  Programa p;
};

// The same environment as a test fixture, for suites whose every case
// works on it.
class ComAmbienteBanco : public ::testing::Test {
 protected:
  std::filesystem::path Arquivo() const { return amb.Banco(); }

  AmbienteBanco amb;
  Programa& p = amb.p;
  SistemaArquivos& fso = amb.fso();
  RelogioFixo& relogio = amb.relogio;
  JanelaDeTeste& janela = amb.janela;
};

}  // namespace tavo::teste
