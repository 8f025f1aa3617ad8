#include "dbupdate/conexao.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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
          AbreConexao(p.banco, p.Err, kCaminho);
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
  AbreConexao(p.banco, p.Err, kCaminho);
  ASSERT_TRUE(p.banco.Conexao);
  EXPECT_EQ(p.banco.Conexao->State(), adStateOpen);
  EXPECT_EQ(p.Err.Number(), 0);
  EXPECT_TRUE(janela.mensagens.empty());
  p.banco.Conexao->Execute("INSERT INTO t VALUES (1)");
  FechaConexao(p.banco);
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"1"}));
}

const std::string kNaoAbre = "Não foi possível abrir o banco de dados '" + kCaminho + "': ";

// What must look without changing opens the file read-only: a file the
// operator made read-only still opens, and no statement can write to it.
TEST_F(AbreConexaoTeste, ModoSoLeituraAbreSemPoderGravar) {
  CriaBd();
  const std::string antes = teste::LeArquivo(Arquivo());
  std::filesystem::permissions(Arquivo(), std::filesystem::perms::owner_read);
  p.banco.modo = ModoAcesso::SoLeitura;
  AbreConexao(p.banco, p.Err, kCaminho);
  EXPECT_TRUE(janela.mensagens.empty());
  EXPECT_THROW(p.banco.Conexao->Execute("INSERT INTO t VALUES (1)"), Falha);
  FechaConexao(p.banco);
  EXPECT_EQ(teste::LeArquivo(Arquivo()), antes);
}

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

// For the tools the same failures are a Falha carrying the reason the box
// would show, with its number; nothing is shown and the program goes on.
// The failure is kept: a later opening fails with it without trying, even
// once the file would open, so that a sequence that took the failure in
// touches the database no more.
TEST_F(AbreConexaoTeste, ParaAsFerramentasNaoAbrirEUmaFalhaQueFica) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::string motivo;
  };
  const Caso casos[] = {
      {"arquivo ausente", [] {}, kNaoAbre + "o arquivo não existe."},
      {"senha errada", [&] { CriaBd("OUTRASENHA"); },
       kNaoAbre +
           "a senha não confere ou o arquivo não é um banco de dados (file is encrypted or is "
           "not a database)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove(Arquivo());
    caso.prepara();
    Programa q{fso, p.banco.provedor, relogio, janela};
    q.banco.senha = kSenha;
    q.banco.quandoNaoAbre = QuandoNaoAbre::LevantaFalha;
    try {
      AbreConexao(q.banco, q.Err, kCaminho);
      ADD_FAILURE() << "abriu";
    } catch (const Falha& falha) {
      EXPECT_EQ(falha.numero(), numero::FalhaDoBanco);
      EXPECT_EQ(falha.descricao(), caso.motivo);
    }
    EXPECT_TRUE(janela.mensagens.empty());
    EXPECT_EQ(janela.statusFinal, -1);
    ASSERT_TRUE(q.banco.naoAbriu);
    EXPECT_EQ(q.banco.naoAbriu->descricao(), caso.motivo);
    EXPECT_EQ(
        TextoConexaoNaoAbre(kCaminho, caso.motivo),
        "Não foi possivel abrir uma conexão com o '" + kCaminho + "'.\r\nMotivo: " + caso.motivo);

    std::filesystem::remove(Arquivo());
    CriaBd();
    const std::string antes = teste::LeArquivo(Arquivo());
    EXPECT_THROW(AbreConexao(q.banco, q.Err, kCaminho), Falha);
    EXPECT_TRUE(teste::LeArquivo(Arquivo()) == antes);
    EXPECT_TRUE(janela.mensagens.empty());
  }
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
  q.banco.senha = kSenha;
  EXPECT_THROW(AbreConexao(q.banco, q.Err, kCaminho), ProgramaEncerrado);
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
  bool EmTransacao() const override { return false; }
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
  EXPECT_THROW(AbreConexao(q.banco, q.Err, kCaminho), ProgramaEncerrado);
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].texto, "Não foi possivel abrir uma conexão com o '" + kCaminho +
                                           "'.\r\nMotivo: primeira linha\r\nsegunda linha\n");
}

TEST_F(AbreConexaoTeste, AbrirDuasVezesTrocaAConexaoEFechaAAnterior) {
  CriaBd();
  AbreConexao(p.banco, p.Err, kCaminho);
  ConexaoBanco* primeira = p.banco.Conexao.get();
  p.banco.Conexao->BeginTrans();
  p.banco.Conexao->Execute("INSERT INTO t VALUES (1)");

  AbreConexao(p.banco, p.Err, kCaminho);
  EXPECT_NE(p.banco.Conexao.get(), primeira);
  EXPECT_EQ(p.banco.Conexao->State(), adStateOpen);
  // The first connection let go of the file: its unfinished work is gone
  // and the new one can write.
  p.banco.Conexao->Execute("INSERT INTO t VALUES (2)");
  FechaConexao(p.banco);
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"2"}));
}

// Keys a new file with the sqlcipher shell, which knows nothing of the
// connection text, so that the password is the one the file really has.
void CriaComOShell(const std::filesystem::path& arquivo, const std::string& senha,
                   const std::filesystem::path& pastaDeTrabalho) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::filesystem::remove(arquivo);
  std::string literal;
  for (char c : senha) literal += c == '\'' ? std::string("''") : std::string(1, c);
  const auto comandos = pastaDeTrabalho / "comandos.sql";
  teste::EscreveArquivo(comandos, "PRAGMA key='" + literal + "';\nCREATE TABLE t (x INTEGER);\n");
  const std::string linha =
      "sqlcipher '" + arquivo.string() + "' < '" + comandos.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(linha.c_str()), 0);
}

// Passwords that would add or change a field of an unquoted connection
// text, or that a careless quoting would cut: each opens the file it keys,
// never another, and none of it shows in the message of a wrong password.
TEST_F(AbreConexaoTeste, SenhaHostilContinuaSendoASenha) {
  const std::string senhas[] = {
      ";Data Source=c:\\x.mdb",
      "segredo;Data Source=c:\\x.mdb;Jet OLEDB:Database Password=",
      ";Provider=SQLOLEDB.1",
      "\";Data Source=c:\\x.mdb;\"",
      "'; Data Source=c:\\x.mdb; '",
      "\"\"",
      "a=b=c",
      "termina;",
      ";Mode=Read",
      " espaços nas pontas ",
      "sênha ção 日本語 🔑",
  };
  // The file an injected Data Source would name: plain, so that it would
  // open with the empty password left over.
  const auto isca = amb.raiz() / "x.mdb";
  teste::CriaBanco(isca, "", "CREATE TABLE t (x INTEGER);");
  const std::string bytesDaIsca = teste::LeArquivo(isca);

  for (const std::string& senha : senhas) {
    SCOPED_TRACE(senha);
    CriaComOShell(Arquivo(), senha, amb.raiz());
    p.banco.senha = senha;
    janela.mensagens.clear();
    AbreConexao(p.banco, p.Err, kCaminho);
    EXPECT_TRUE(janela.mensagens.empty());
    p.banco.Conexao->Execute("INSERT INTO t VALUES (7)");
    FechaConexao(p.banco);
    EXPECT_EQ(teste::ConsultaBanco(Arquivo(), senha, "SELECT x FROM t"),
              (std::vector<std::string>{"7"}));
    EXPECT_TRUE(teste::LeArquivo(isca) == bytesDaIsca) << "o outro arquivo foi aberto";

    // The same password against a file keyed with another.
    CriaComOShell(Arquivo(), "outra-senha", amb.raiz());
    janela.mensagens.clear();
    EXPECT_THROW(AbreConexao(p.banco, p.Err, kCaminho), ProgramaEncerrado);
    ASSERT_EQ(janela.mensagens.size(), 1u);
    const std::string& m = janela.mensagens[0].texto;
    EXPECT_EQ(m, "Não foi possivel abrir uma conexão com o '" + kCaminho +
                     "'.\r\nMotivo: " + kNaoAbre +
                     "a senha não confere ou o arquivo não é um banco de dados (file is "
                     "encrypted or is not a database)");
    EXPECT_TRUE(teste::LeArquivo(isca) == bytesDaIsca) << "o outro arquivo foi aberto";
  }
}

TEST_F(AbreConexaoTeste, FecharDuasVezesOuSemConexaoNaoFaltaNada) {
  EXPECT_NO_THROW(FechaConexao(p.banco));  // nothing was ever opened
  CriaBd();
  AbreConexao(p.banco, p.Err, kCaminho);
  FechaConexao(p.banco);
  EXPECT_EQ(p.banco.Conexao->State(), adStateClosed);
  EXPECT_NO_THROW(FechaConexao(p.banco));
  EXPECT_EQ(p.banco.Conexao->State(), adStateClosed);
}

}  // namespace
}  // namespace tavo
