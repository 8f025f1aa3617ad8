// Another process holding a lock on the database, on a real file: a
// connection waits for a lock held a moment and goes on, and one held past
// the wait fails with a clear message; nothing is lost either way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/falha.h"
#include "platform/texto_conexao.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kSenha = "senha'da;trava";
const std::string kCaminho = "c:\\bd\\QUEL_DAT.mdb";

// Until the test lets it go: the other process keeps its transaction open
// however long this machine takes to run the test's side, since it is the
// test, not a clock, that ends it.
constexpr milliseconds kAteTerminar{-1};

// A second process, the sqlcipher shell, that begins a transaction
// (`inicio`), adds a row, says so, keeps the transaction open for `tempo`
// (or, with kAteTerminar, until Termina) and commits. A program of its own, not a fork of this one:
// a forked child would inherit the engine's record of this process's locks and trust it.
class OutroProcessoComOBanco {
 public:
  OutroProcessoComOBanco(const std::filesystem::path& arquivo, const std::string& inicio, int valor,
                         milliseconds tempo) {
    int entrada[2], saida[2];
    if (::pipe(entrada) != 0 || ::pipe(saida) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(entrada[0], 0);
      ::dup2(saida[1], 1);
      for (int fd : {entrada[0], entrada[1], saida[0], saida[1]}) ::close(fd);
      ::execlp("sqlcipher", "sqlcipher", "-bail", arquivo.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(entrada[0]);
    ::close(saida[1]);
    std::string comandos = "PRAGMA key = 'senha''da;trava';\n" + inicio +
                           ";\nINSERT INTO t VALUES (" + std::to_string(valor) +
                           ");\nSELECT 'com a trava';\n";
    // Held for a while: the shell sleeps and commits by itself. Held until
    // Termina: the shell waits for its next command on the pipe.
    if (tempo != kAteTerminar)
      comandos += ".system sleep " + std::to_string(tempo.count() / 1000.0) + "\nCOMMIT;\n";
    const bool escreveu = ::write(entrada[1], comandos.data(), comandos.size()) ==
                          static_cast<ssize_t>(comandos.size());
    if (tempo != kAteTerminar) {
      ::close(entrada[1]);
    } else {
      entrada_ = entrada[1];
    }
    std::string lido;
    char c;
    while (escreveu && lido.find("com a trava\n") == std::string::npos &&
           ::read(saida[0], &c, 1) == 1)
      lido += c;
    comATrava_ = lido.find("com a trava\n") != std::string::npos;
    saida_ = saida[0];
  }
  ~OutroProcessoComOBanco() { Termina(); }

  bool ComATrava() const { return comATrava_; }
  // Waits for the process; its exit status, 0 when it committed.
  int Termina() {
    if (pid_ <= 0) return status_;
    if (entrada_ >= 0) {
      static constexpr char kCommit[] = "COMMIT;\n";
      (void)!::write(entrada_, kCommit, sizeof kCommit - 1);
      ::close(entrada_);
      entrada_ = -1;
    }
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    ::close(saida_);
    pid_ = -1;
    status_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int saida_ = -1;
  int entrada_ = -1;
  bool comATrava_ = false;
  int status_ = -1;
};

class EsperaTravaBancoTeste : public ::testing::Test {
 protected:
  EsperaTravaBancoTeste() { teste::CriaBanco(Arquivo(), kSenha, "CREATE TABLE t (x INTEGER);"); }
  std::filesystem::path Arquivo() const { return pasta / "bd/QUEL_DAT.mdb"; }
  std::vector<std::string> Linhas() {
    return teste::ConsultaBanco(Arquivo(), kSenha, "SELECT x FROM t ORDER BY x");
  }
  // The wait as the settings give it.
  std::chrono::seconds EsperaDaConfiguracao(const std::string& segundos) {
    const auto ini = pasta / "atualizatavo.ini";
    teste::EscreveArquivo(ini, "[banco]\nespera_segundos = " + segundos + "\n");
    return LeConfiguracao(ini.string()).esperaBanco;
  }

  teste::PastaTemporaria pasta;
  teste::CaminhosDeTeste fso{pasta.caminho()};
};

// A lock held for a moment: the open (which the exclusive lock keeps from
// reading) and the write (which either lock keeps from writing) wait, and
// both the other process's row and ours are there.
TEST_F(EsperaTravaBancoTeste, TravaDeUmMomentoEsperaESegue) {
  ProvedorSqlcipher provedor{fso, EsperaDaConfiguracao("30")};
  int valor = 1;
  for (const std::string inicio : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
    SCOPED_TRACE(inicio);
    const int deles = valor++, nosso = valor++;
    OutroProcessoComOBanco outro(Arquivo(), inicio, deles, milliseconds(1000));
    ASSERT_TRUE(outro.ComATrava());
    auto c = provedor.NovaConexao();
    c->Open(MontaTextoConexao(kCaminho, kSenha));
    c->Execute("INSERT INTO t VALUES (" + std::to_string(nosso) + ")");
    c->Close();
    EXPECT_EQ(outro.Termina(), 0);
  }
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A lock held past the wait: the open, a statement and a transaction fail
// with the message that names the file and the wait, after waiting it;
// nothing of ours is written, and the other process's work stays.
TEST_F(EsperaTravaBancoTeste, TravaMaisLongaQueAEsperaFalhaComMensagemClara) {
  ProvedorSqlcipher provedor{fso, EsperaDaConfiguracao("1")};
  const std::string travado = "outro programa manteve o banco de dados '" + kCaminho +
                              "' travado por mais de 1 segundo; tente de novo quando ele terminar";
  {
    OutroProcessoComOBanco outro(Arquivo(), "BEGIN EXCLUSIVE", 1, kAteTerminar);
    ASSERT_TRUE(outro.ComATrava());
    auto c = provedor.NovaConexao();
    const auto inicio = Relogio::now();
    Falha f = teste::FalhaDe([&] { c->Open(MontaTextoConexao(kCaminho, kSenha)); });
    EXPECT_GE(Relogio::now() - inicio, milliseconds(900));
    EXPECT_EQ(f.numero(), numero::FalhaDoBanco);
    EXPECT_EQ(f.descricao(), "Não foi possível abrir o banco de dados '" + kCaminho +
                                 "': outro programa manteve o arquivo travado por mais de 1 "
                                 "segundo; tente de novo quando ele terminar (database is "
                                 "locked).");
    EXPECT_EQ(c->State(), adStateClosed);
    EXPECT_EQ(outro.Termina(), 0);
  }
  struct Caso {
    std::string inicio, nosso, falha;
  } casos[] = {
      {"BEGIN EXCLUSIVE", "INSERT INTO t VALUES (9)", "INSERT INTO t VALUES (9)"},
      {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (9)", "INSERT INTO t VALUES (9)"},
      {"BEGIN IMMEDIATE", "BEGIN; INSERT INTO t VALUES (9); COMMIT;", "INSERT INTO t VALUES (9);"},
  };
  int valor = 2;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.inicio + " / " + caso.nosso);
    auto c = provedor.NovaConexao();
    c->Open(MontaTextoConexao(kCaminho, kSenha));
    OutroProcessoComOBanco outro(Arquivo(), caso.inicio, valor++, kAteTerminar);
    ASSERT_TRUE(outro.ComATrava());
    const auto inicio = Relogio::now();
    Falha f = teste::FalhaDe([&] { c->Execute(caso.nosso); });
    EXPECT_GE(Relogio::now() - inicio, milliseconds(900));
    EXPECT_EQ(f.numero(), numero::FalhaDoBanco);
    EXPECT_EQ(f.descricao(), "Banco de dados travado em '" + caso.falha +
                                 "': database is locked (" + travado + ")");
    c->Execute("rollback");
    c->Close();
    EXPECT_EQ(outro.Termina(), 0);
  }
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A transaction that reads and then writes, as the built-in adjustments
// do, begun while another program holds the write lock for a moment: it
// waits for that program like any other step, instead of failing at its
// first write (the engine never waits for a reader that wants to become a
// writer, so the transaction must take the write lock when it begins).
TEST_F(EsperaTravaBancoTeste, TransacaoQueLeEDepoisGravaEsperaOOutroEscritor) {
  ProvedorSqlcipher provedor{fso, EsperaDaConfiguracao("30")};
  auto c = provedor.NovaConexao();
  c->Open(MontaTextoConexao(kCaminho, kSenha));
  OutroProcessoComOBanco outro(Arquivo(), "BEGIN IMMEDIATE", 1, milliseconds(1000));
  ASSERT_TRUE(outro.ComATrava());
  c->BeginTrans();
  auto rs = provedor.NovoRecordset();
  rs->Open("SELECT count(*) AS n FROM t", *c);
  EXPECT_EQ(std::get<int64_t>(rs->Field("n")), 1) << "the other program's row is there";
  rs->Close();
  c->Execute("INSERT INTO t VALUES (2)");
  c->CommitTrans();
  c->Close();
  EXPECT_EQ(outro.Termina(), 0);
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1", "2"}));
}

// The engine's locks are POSIX locks of the whole process: opening another
// connection to the file (which reads the file's salt) and closing it must
// not drop the read lock a first connection holds, or a writer could change
// the file under a reader that believes it still.
TEST_F(EsperaTravaBancoTeste, OutraConexaoNaoSoltaATravaDeLeitura) {
  teste::CriaBanco(Arquivo(), kSenha, "INSERT INTO t VALUES (1);");
  ProvedorSqlcipher provedor{fso, EsperaDaConfiguracao("0")};
  auto leitor = provedor.NovaConexao();
  leitor->Open(MontaTextoConexao(kCaminho, kSenha));
  leitor->BeginTrans();
  auto rs = provedor.NovoRecordset();
  rs->Open("SELECT x FROM t", *leitor);  // the read lock, held to the commit
  rs->Close();
  for (int i = 0; i < 2; ++i) {
    auto outra = provedor.NovaConexao();
    outra->Open(MontaTextoConexao(kCaminho, kSenha));
    outra->Close();
  }
  {
    OutroProcessoComOBanco escritor(Arquivo(), "BEGIN EXCLUSIVE", 2, milliseconds(0));
    EXPECT_FALSE(escritor.ComATrava()) << "a trava de leitura se perdeu";
    escritor.Termina();
  }
  leitor->CommitTrans();
  leitor->Close();
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace tavo
