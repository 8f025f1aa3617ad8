#include "dbupdate/conexao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "nucleo/interface_janela.h"
#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "tests/dbupdate/ambiente_banco.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

const std::string kSenha = teste::kSenhaDeTeste;
const std::string kCaminho = kCaminhoBanco;

class AbreConexaoTeste : public teste::ComAmbienteBanco {
 protected:
  void CriaBd(const std::string& senha = kSenha) {
    teste::CriaBanco(Arquivo(), senha, "CREATE TABLE t (x INTEGER);");
  }
  std::vector<std::string> Linhas(const std::string& sql) {
    return teste::ConsultaBanco(Arquivo(), kSenha, sql);
  }
  // AbreConexao must end the program: no step after it runs, and the one
  // box shown is the failure message with the given reason.
  void EsperaFimComMotivo(const std::string& motivo) {
    bool seguiu = false;
    EXPECT_THROW(
        {
          AbreConexao(p, p.Err, kCaminho);
          seguiu = true;
        },
        ProgramaEncerrado);
    EXPECT_FALSE(seguiu);
    EXPECT_EQ(janela.statusFinal, 2);
    ASSERT_EQ(janela.mensagens.size(), 1u);
    const auto& m = janela.mensagens[0];
    EXPECT_EQ(m.titulo, "TAVO");
    EXPECT_EQ(m.estilo, EstiloCaixa::Critico);
    EXPECT_EQ(m.texto,
              "Não foi possivel abrir uma conexão com o '" + kCaminho + "'.\r\nMotivo: " + motivo);
    EXPECT_EQ(m.texto.find(kSenha), std::string::npos);
    EXPECT_EQ(m.texto.find("Provider="), std::string::npos);
  }
};

TEST_F(AbreConexaoTeste, AbreComASenhaDaConfiguracaoELimpaOErro) {
  CriaBd();
  p.Err = Falha(5, "anterior");
  AbreConexao(p, p.Err, kCaminho);
  ASSERT_TRUE(p.Conexao);
  EXPECT_EQ(p.Conexao->State(), adStateOpen);
  EXPECT_EQ(p.Err.Number(), 0);
  EXPECT_TRUE(janela.mensagens.empty());
  p.Conexao->Execute("INSERT INTO t VALUES (1)");
  FechaConexao(p);
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"1"}));
}

const std::string kNaoAbre = "Não foi possível abrir o banco de dados '" + kCaminho + "': ";

TEST_F(AbreConexaoTeste, ArquivoAusenteEncerraOPrograma) {
  EsperaFimComMotivo(kNaoAbre + "o arquivo não existe.");
  EXPECT_FALSE(std::filesystem::exists(Arquivo()));
}

TEST_F(AbreConexaoTeste, SenhaErradaEncerraOPrograma) {
  CriaBd("OUTRASENHA");
  EsperaFimComMotivo(kNaoAbre +
                     "a senha não confere ou o arquivo não é um banco de dados (file is "
                     "encrypted or is not a database)");
}

TEST_F(AbreConexaoTeste, ArquivoQueNaoEBancoEncerraOPrograma) {
  teste::EscreveArquivo(Arquivo(), "Standard Jet DB\n" + std::string(2000, '\x01'));
  EsperaFimComMotivo(kNaoAbre +
                     "a senha não confere ou o arquivo não é um banco de dados (file is "
                     "encrypted or is not a database)");
}

// A provider that cannot make connections: the message shows the last
// failure, which is the open on a connection that was never made.
class ProvedorSemConexao : public ProvedorBanco {
 public:
  std::unique_ptr<ConexaoBanco> NovaConexao() override { Levanta(429, "O componente não cria."); }
  std::unique_ptr<Recordset> NovoRecordset() override { return nullptr; }
};

TEST_F(AbreConexaoTeste, ConexaoQueNaoPodeSerCriadaEncerraOPrograma) {
  ProvedorSemConexao semConexao;
  Programa q{fso, semConexao, relogio, janela};
  q.senhaBanco = kSenha;
  EXPECT_THROW(AbreConexao(q, q.Err, kCaminho), ProgramaEncerrado);
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].texto,
            "Não foi possivel abrir uma conexão com o '" + kCaminho +
                "'.\r\nMotivo: Variável de objeto não definida: não há conexão para abrir.");
  EXPECT_EQ(janela.statusFinal, 2);
}

// A connection whose open fails with a description of several lines.
class ConexaoQueNaoAbre : public ConexaoBanco {
 public:
  void Open(const std::string&) override { Levanta(-1, "primeira linha\r\nsegunda linha\n"); }
  int State() const override { return adStateClosed; }
  void Close() override {}
  void BeginTrans() override {}
  void CommitTrans() override {}
  void Execute(const std::string&) override {}
  void Execute(const std::string&, const std::vector<Valor>&) override {}
};
class ProvedorQueNaoAbre : public ProvedorBanco {
 public:
  std::unique_ptr<ConexaoBanco> NovaConexao() override {
    return std::make_unique<ConexaoQueNaoAbre>();
  }
  std::unique_ptr<Recordset> NovoRecordset() override { return nullptr; }
};

TEST_F(AbreConexaoTeste, MotivoComQuebrasDeLinhaVaiComoEsta) {
  ProvedorQueNaoAbre naoAbre;
  Programa q{fso, naoAbre, relogio, janela};
  EXPECT_THROW(AbreConexao(q, q.Err, kCaminho), ProgramaEncerrado);
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].texto, "Não foi possivel abrir uma conexão com o '" + kCaminho +
                                           "'.\r\nMotivo: primeira linha\r\nsegunda linha\n");
}

TEST_F(AbreConexaoTeste, AbrirDuasVezesTrocaAConexaoEFechaAAnterior) {
  CriaBd();
  AbreConexao(p, p.Err, kCaminho);
  ConexaoBanco* primeira = p.Conexao.get();
  p.Conexao->BeginTrans();
  p.Conexao->Execute("INSERT INTO t VALUES (1)");

  AbreConexao(p, p.Err, kCaminho);
  EXPECT_NE(p.Conexao.get(), primeira);
  EXPECT_EQ(p.Conexao->State(), adStateOpen);
  // The first connection let go of the file: its unfinished work is gone
  // and the new one can write.
  p.Conexao->Execute("INSERT INTO t VALUES (2)");
  FechaConexao(p);
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"2"}));
}

TEST_F(AbreConexaoTeste, FecharDuasVezesOuSemConexaoNaoFaltaNada) {
  EXPECT_NO_THROW(FechaConexao(p));  // nothing was ever opened
  CriaBd();
  AbreConexao(p, p.Err, kCaminho);
  FechaConexao(p);
  EXPECT_EQ(p.Conexao->State(), adStateClosed);
  EXPECT_NO_THROW(FechaConexao(p));
  EXPECT_EQ(p.Conexao->State(), adStateClosed);
}

}  // namespace
}  // namespace tavo
