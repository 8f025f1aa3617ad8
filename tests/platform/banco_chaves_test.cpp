// The raw key the provider derives once per file and password, on real
// files: later connections use it, and every file that opens with the
// passphrase still opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/texto_conexao.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using teste::ConsultaBanco;
using teste::CriaBanco;
using teste::FalhaDe;

const std::string kSenha = "Chave'Do;Teste";
const std::string kCaminho = "c:\\bd\\QUEL_DAT.mdb";

class ChavesDoBancoTeste : public ::testing::Test {
 protected:
  std::filesystem::path Arquivo() const { return pasta / "bd/QUEL_DAT.mdb"; }
  // Opens a connection, adds a row and closes it, as every operation of the
  // program does.
  void Grava(int valor, const std::string& senha = kSenha) {
    auto c = provedor.NovaConexao();
    c->Open(MontaTextoConexao(kCaminho, senha));
    c->Execute("INSERT INTO t VALUES (" + std::to_string(valor) + ")");
    c->Close();
  }
  std::vector<std::string> Linhas(const std::string& senha = kSenha) {
    return ConsultaBanco(Arquivo(), senha, "SELECT x FROM t ORDER BY x");
  }

  teste::PastaTemporaria pasta;
  teste::CaminhosDeTeste fso{pasta.caminho()};
  ProvedorSqlcipher provedor{fso};
};

TEST_F(ChavesDoBancoTeste, UmaDerivacaoParaTodasAsConexoes) {
  CriaBanco(Arquivo(), kSenha, "CREATE TABLE t (x INTEGER);");
  for (int i = 1; i <= 5; ++i) Grava(i);
  EXPECT_EQ(provedor.Chaves().Derivacoes(), 1);
  // The raw key was the engine's own: it never had to fall back.
  EXPECT_EQ(provedor.Chaves().Recusas(), 0);
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(ChavesDoBancoTeste, SenhaErradaFalhaComoSempreMesmoComAChaveGuardada) {
  CriaBanco(Arquivo(), kSenha, "CREATE TABLE t (x INTEGER);");
  Grava(1);
  auto c = provedor.NovaConexao();
  Falha f = FalhaDe([&] { c->Open(MontaTextoConexao(kCaminho, "OUTRA")); });
  EXPECT_EQ(f.numero(), numero::FalhaDoBanco);
  EXPECT_EQ(f.descricao(), "Não foi possível abrir o banco de dados '" + kCaminho +
                               "': a senha não confere ou o arquivo não é um banco de dados "
                               "(file is encrypted or is not a database)");
  EXPECT_EQ(c->State(), adStateClosed);
  // The right password still opens afterwards.
  Grava(2);
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1", "2"}));
}

// A file put in the place of another (a restored copy) has a salt of its
// own: its key is derived anew, and the file's own rows are what is read.
TEST_F(ChavesDoBancoTeste, ArquivoTrocadoComOutroSalAbre) {
  CriaBanco(Arquivo(), kSenha, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (10);");
  Grava(1);
  const auto novo = pasta / "novo.mdb";
  CriaBanco(novo, kSenha, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (20);");
  ASSERT_NE(teste::LeArquivo(novo).substr(0, 16), teste::LeArquivo(Arquivo()).substr(0, 16));
  std::filesystem::rename(novo, Arquivo());
  Grava(2);
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"2", "20"}));
  EXPECT_EQ(provedor.Chaves().Derivacoes(), 2);
  EXPECT_EQ(provedor.Chaves().Recusas(), 0);
}

// Files whose key is not the default derivation of the password, yet open
// with it as a passphrase: the raw key is refused once, and from then on
// the file opens with the passphrase.
TEST_F(ChavesDoBancoTeste, ArquivoQueRecusaAChaveBrutaAbreComASenha) {
  struct Caso {
    std::string nome, senha;
  } casos[] = {
      // The password is itself a raw key, which the engine takes as one.
      {"chave bruta", "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'"},
      // No password: a plain file, not encrypted.
      {"sem senha", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove(Arquivo());
    CriaBanco(Arquivo(), c.senha, "CREATE TABLE t (x INTEGER);");
    ProvedorSqlcipher proprio{fso};
    for (int i = 1; i <= 3; ++i) {
      auto con = proprio.NovaConexao();
      con->Open(MontaTextoConexao(kCaminho, c.senha));
      con->Execute("INSERT INTO t VALUES (" + std::to_string(i) + ")");
      con->Close();
    }
    EXPECT_EQ(proprio.Chaves().Recusas(), 1);
    EXPECT_EQ(proprio.Chaves().Derivacoes(), 1);
    EXPECT_EQ(Linhas(c.senha), (std::vector<std::string>{"1", "2", "3"}));
  }
}

// The engine keeps no record of the settings a file was made with, so a
// file made with fewer rounds never opened with the password alone; it
// still fails the same way, and is left as it was.
TEST_F(ChavesDoBancoTeste, ArquivoDeOutrasRodadasFalhaComoAntes) {
  CriaBanco(Arquivo(), kSenha,
            "PRAGMA kdf_iter = 4000; CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);");
  const std::string bytes = teste::LeArquivo(Arquivo());
  auto c = provedor.NovaConexao();
  Falha f = FalhaDe([&] { c->Open(MontaTextoConexao(kCaminho, kSenha)); });
  EXPECT_NE(f.descricao().find("a senha não confere"), std::string::npos) << f.descricao();
  EXPECT_EQ(teste::LeArquivo(Arquivo()), bytes);
}

}  // namespace
}  // namespace tavo
