#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/texto_conexao.h"
#include "platform/valor.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using teste::ConsultaBanco;
using teste::CriaBanco;
using teste::FalhaDe;
using teste::TextoConexaoDeTeste;

// A password that a careless key statement or connection-text reader would
// get wrong.
const std::string kSenha = "BAL'DU;QRINO";
const std::string kCaminho = "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb";

class ConexaoSqlcipherTeste : public ::testing::Test {
 protected:
  std::filesystem::path Arquivo() const { return pasta / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"; }
  void CriaBd(const std::string& sql = "CREATE TABLE t (x INTEGER, y TEXT);",
              const std::string& senha = kSenha) {
    CriaBanco(Arquivo(), senha, sql);
  }
  std::unique_ptr<ConexaoBanco> Abre(const std::string& senha = kSenha) {
    auto c = provedor.NovaConexao();
    c->Open(TextoConexaoDeTeste(kCaminho, senha));
    return c;
  }
  std::vector<std::string> Linhas(const std::string& sql) {
    return ConsultaBanco(Arquivo(), kSenha, sql);
  }
  // Every failure to open: the general number, the file named as the
  // program wrote it, and nothing of the password or the connection text.
  void EsperaFalhaAoAbrir(const Falha& f, const std::string& trecho,
                          const std::string& senha = kSenha) {
    EXPECT_EQ(f.numero(), numero::FalhaDoBanco);
    EXPECT_NE(f.descricao().find("'" + kCaminho + "'"), std::string::npos) << f.descricao();
    EXPECT_NE(f.descricao().find(trecho), std::string::npos) << f.descricao();
    EXPECT_EQ(f.descricao().find(senha), std::string::npos) << f.descricao();
    EXPECT_EQ(f.descricao().find("Password"), std::string::npos) << f.descricao();
  }

  teste::PastaTemporaria pasta;
  teste::CaminhosDeTeste fso{pasta.caminho()};
  ProvedorSqlcipher provedor{fso};
};

TEST(TextoConexao, LePares) {
  struct Caso {
    std::string texto, provider, fonte, senha;
  } casos[] = {
      {TextoConexaoDeTeste(kCaminho, teste::kSenhaDeTeste), "Microsoft.Jet.OLEDB.4.0", kCaminho,
       teste::kSenhaDeTeste},
      // Keys in any case, blanks around them, unknown keys and stray pieces
      // ignored.
      {" provider =X; DATA SOURCE=c:\\a b\\c.mdb ;;Foo=1;lixo;jet oledb:database password=s", "X",
       "c:\\a b\\c.mdb ", "s"},
      // A password runs on through ";" up to the next known key.
      {"Data Source=d;Jet OLEDB:Database Password=a;b=c;;d", "", "d", "a;b=c;;d"},
      {"Jet OLEDB:Database Password=a;b; Mode=Share;Data Source=d", "", "d", "a;b"},
      {"Data Source=d;Jet OLEDB:Database Password=", "", "d", ""},
      {"Data Source=d;Jet OLEDB:Database Password==x=", "", "d", "=x="},
      // Quoted values are taken whole, the enclosing quote doubled inside.
      {"Data Source=d;Jet OLEDB:Database Password=\"a;Data Source=x;b\"", "", "d",
       "a;Data Source=x;b"},
      {"Jet OLEDB:Database Password = 'it''s;' ;Data Source=\"c:\\a;b.mdb\"", "", "c:\\a;b.mdb",
       "it's;"},
      {"Jet OLEDB:Database Password=\"\"\"\";Provider=P;Data Source=d", "P", "d", "\""},
      {"Data Source=d;Jet OLEDB:Database Password=\"\"", "", "d", ""},
  };
  for (const auto& c : casos) {
    TextoConexao t = LeTextoConexao(c.texto);
    EXPECT_EQ(t.provider, c.provider) << c.texto;
    EXPECT_EQ(t.dataSource, c.fonte) << c.texto;
    EXPECT_EQ(t.senha, c.senha) << c.texto;
  }
  EXPECT_FALSE(LeTextoConexao("Provider=X").temDataSource);
}

TEST(TextoConexao, ModoDeAcesso) {
  struct Caso {
    std::string modo;
    ModoAcesso esperado;
  } casos[] = {
      {"Read", ModoAcesso::SoLeitura},
      {" read ", ModoAcesso::SoLeitura},
      {"Read|Share Deny None", ModoAcesso::SoLeitura},
      {"1", ModoAcesso::SoLeitura},
      {"17", ModoAcesso::SoLeitura},
      {"ReadWrite", ModoAcesso::LeituraEEscrita},
      {"Read|Write", ModoAcesso::LeituraEEscrita},
      {"3", ModoAcesso::LeituraEEscrita},
      {"Share Deny Write", ModoAcesso::LeituraEEscrita},
      {"", ModoAcesso::LeituraEEscrita},
  };
  for (const auto& c : casos)
    EXPECT_EQ(LeTextoConexao("Data Source=d;Mode=" + c.modo).modo, c.esperado) << c.modo;
  EXPECT_EQ(LeTextoConexao("Data Source=d").modo, ModoAcesso::LeituraEEscrita);
  EXPECT_EQ(LeTextoConexao(MontaTextoConexao(kCaminho, "s", ModoAcesso::SoLeitura)).modo,
            ModoAcesso::SoLeitura);
}

// A quote left open, or text after the closing one, is a malformed text;
// the failure names the key and shows nothing of the value.
TEST(TextoConexao, AspasMalFechadasFalhamSemMostrarOValor) {
  for (const std::string texto : {"Data Source=d;Jet OLEDB:Database Password=\"segredo;x",
                                  "Data Source=d;Jet OLEDB:Database Password=\"segre\"do"}) {
    Falha f = FalhaDe([&] { LeTextoConexao(texto); });
    EXPECT_EQ(f.numero(), numero::FalhaDoBanco) << texto;
    EXPECT_NE(f.descricao().find("'Jet OLEDB:Database Password'"), std::string::npos)
        << f.descricao();
    EXPECT_EQ(f.descricao().find("segre"), std::string::npos) << f.descricao();
  }
}

TEST_F(ConexaoSqlcipherTeste, AbreLeEGravaComASenhaCerta) {
  CriaBd("CREATE TABLE t (x INTEGER, y TEXT); INSERT INTO t VALUES (1, 'um');");
  auto c = provedor.NovaConexao();
  EXPECT_EQ(c->State(), adStateClosed);
  c->Open(TextoConexaoDeTeste(kCaminho, kSenha));
  EXPECT_EQ(c->State(), adStateOpen);
  c->Execute("INSERT INTO t VALUES (2, 'dois')");
  c->Close();
  EXPECT_EQ(c->State(), adStateClosed);
  EXPECT_EQ(Linhas("SELECT x, y FROM t ORDER BY x"), (std::vector<std::string>{"1|um", "2|dois"}));
}

// A file whose contents are thrown away (the rehearsal's copy) is written
// without waiting for the disk; every other file flushes its folder at each
// commit (EXTRA, 3). The setting is read back from the engine on the open
// connection, after the file is keyed: set before the key, it was lost.
TEST_F(ConexaoSqlcipherTeste, ArquivoDescartavelNaoEsperaODisco) {
  CriaBd();
  const std::string kOutro = "c:\\inetpub\\wwwroot\\tavo\\bd\\OUTRO.mdb";
  CriaBanco(pasta / "inetpub/wwwroot/tavo/bd/OUTRO.mdb", kSenha, "CREATE TABLE t (x INTEGER);");
  // Named by another spelling of its path: the same file.
  provedor.DispensaDescarga(pasta / "inetpub/wwwroot/tavo/../tavo/bd/QUEL_DAT.mdb");
  const auto sincronia = [&](const std::string& caminho) {
    auto c = provedor.NovaConexao();
    c->Open(MontaTextoConexao(caminho, kSenha));
    auto rs = provedor.NovoRecordset();
    rs->Open("PRAGMA synchronous", *c);
    const std::string valor = TextoParaConcatenar(rs->Field("synchronous"));
    rs->Close();
    c->Execute("INSERT INTO t (x) VALUES (1)");
    c->Close();
    return valor;
  };
  EXPECT_EQ(sincronia(kCaminho), "0");
  EXPECT_EQ(sincronia(kOutro), "3");
  EXPECT_EQ(Linhas("SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

TEST_F(ConexaoSqlcipherTeste, ArquivoAusenteFalhaSemCriarArquivo) {
  auto c = provedor.NovaConexao();
  EsperaFalhaAoAbrir(FalhaDe([&] { c->Open(TextoConexaoDeTeste(kCaminho, kSenha)); }),
                     "não existe");
  EXPECT_EQ(c->State(), adStateClosed);
  EXPECT_FALSE(std::filesystem::exists(Arquivo()));

  // Also when the folder exists: the engine is never allowed to create it.
  std::filesystem::create_directories(Arquivo().parent_path());
  EsperaFalhaAoAbrir(FalhaDe([&] { c->Open(TextoConexaoDeTeste(kCaminho, kSenha)); }),
                     "não existe");
  EXPECT_FALSE(std::filesystem::exists(Arquivo()));
}

TEST_F(ConexaoSqlcipherTeste, SenhaErradaFalhaAoAbrir) {
  CriaBd();
  auto c = provedor.NovaConexao();
  EsperaFalhaAoAbrir(FalhaDe([&] { c->Open(TextoConexaoDeTeste(kCaminho, "OUTRA")); }),
                     "file is encrypted or is not a database", "OUTRA");
  EXPECT_EQ(c->State(), adStateClosed);
  // A file keyed with another password must not be taken for a new one.
  EXPECT_EQ(Linhas("SELECT name FROM sqlite_master"), (std::vector<std::string>{"t"}));
}

TEST_F(ConexaoSqlcipherTeste, ArquivoQueNaoEBancoFalhaAoAbrir) {
  teste::EscreveArquivo(Arquivo(), std::string(4096, 'x'));
  EsperaFalhaAoAbrir(FalhaDe([&] { Abre(); }), "file is encrypted or is not a database");

  // An empty file would pass for an empty database and be written into.
  teste::EscreveArquivo(Arquivo(), "");
  EsperaFalhaAoAbrir(FalhaDe([&] { Abre(); }), "vazio");
  EXPECT_EQ(std::filesystem::file_size(Arquivo()), 0u);

  // A folder in the file's place.
  std::filesystem::remove(Arquivo());
  std::filesystem::create_directories(Arquivo());
  EsperaFalhaAoAbrir(FalhaDe([&] { Abre(); }), "unable to open database file");
}

TEST_F(ConexaoSqlcipherTeste, TextoDeConexaoInvalido) {
  CriaBd();
  auto c = provedor.NovaConexao();
  Falha semFonte = FalhaDe([&] {
    c->Open(
        "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database "
        "Password=" +
        kSenha);
  });
  EXPECT_EQ(semFonte.numero(), numero::FalhaDoBanco);
  EXPECT_EQ(semFonte.descricao().find("QRINO"), std::string::npos);
  Falha outroProvedor = FalhaDe([&] { c->Open("Provider=SQLOLEDB;Data Source=" + kCaminho); });
  EXPECT_EQ(outroProvedor.numero(), 3706);
  // The provider may be left out.
  c->Open("Data Source=" + kCaminho + ";Jet OLEDB:Database Password=" + kSenha);
  EXPECT_EQ(c->State(), adStateOpen);
}

// Mode=Read: the file is read and never written, not even a journal beside
// it; a statement that would write fails.
TEST_F(ConexaoSqlcipherTeste, ModoLeituraNuncaGravaNoArquivo) {
  CriaBd("CREATE TABLE t (x INTEGER, y TEXT); INSERT INTO t VALUES (1, 'um');");
  // An old modification time, so that any write would show in it.
  const auto antes = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(Arquivo(), antes);
  const std::string bytes = teste::LeArquivo(Arquivo());
  const auto pastaDoBanco = Arquivo().parent_path();
  auto listagem = [&] {
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pastaDoBanco))
      nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  };
  const auto nomesAntes = listagem();

  auto c = provedor.NovaConexao();
  c->Open(MontaTextoConexao(kCaminho, kSenha, ModoAcesso::SoLeitura));
  auto rs = provedor.NovoRecordset();
  rs->Open("SELECT y FROM t", *c);
  EXPECT_EQ(std::get<std::string>(rs->Field("y")), "um");
  rs->Close();
  for (const std::string escrita :
       {"INSERT INTO t VALUES (2, 'dois')", "CREATE TABLE u (z)", "BEGIN; DELETE FROM t;"}) {
    Falha f = FalhaDe([&] { c->Execute(escrita); });
    EXPECT_EQ(f.numero(), numero::FalhaDoBanco) << escrita;
    EXPECT_NE(f.descricao().find("só para leitura"), std::string::npos) << f.descricao();
    EXPECT_EQ(listagem(), nomesAntes) << escrita;
  }
  c->Execute("rollback");
  c->Close();

  EXPECT_EQ(teste::LeArquivo(Arquivo()), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(Arquivo()), antes);
  EXPECT_EQ(listagem(), nomesAntes);
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"1"}));
}

// A database in WAL mode read read-only: every committed row, also those
// still in the -wal of a program that keeps it open, and nothing made or
// left beside the file, whether the -wal and -shm were there or not.
TEST_F(ConexaoSqlcipherTeste, ModoLeituraDeUmBancoWalNadaDeixaAoLado) {
  CriaBd("PRAGMA journal_mode = WAL; CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);");
  const auto pastaDoBanco = Arquivo().parent_path();
  auto listagem = [&] {
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pastaDoBanco))
      nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  };
  struct Caso {
    const char* nome;
    bool outroProgramaAberto;
  };
  for (const Caso caso :
       {Caso{"closed, nothing beside it", false}, Caso{"open elsewhere, rows in the -wal", true}}) {
    SCOPED_TRACE(caso.nome);
    std::unique_ptr<ConexaoBanco> outro;
    if (caso.outroProgramaAberto) {
      outro = Abre();
      outro->Execute("PRAGMA wal_autocheckpoint = 0; INSERT INTO t VALUES (2);");
      ASSERT_TRUE(std::filesystem::exists(Arquivo().string() + "-wal"));
    }
    const auto nomesAntes = listagem();
    auto c = provedor.NovaConexao();
    c->Open(MontaTextoConexao(kCaminho, kSenha, ModoAcesso::SoLeitura));
    auto rs = provedor.NovoRecordset();
    rs->Open("SELECT count(*) AS n FROM t", *c);
    EXPECT_EQ(std::get<int64_t>(rs->Field("n")), caso.outroProgramaAberto ? 2 : 1);
    rs->Close();
    c->Close();
    EXPECT_EQ(listagem(), nomesAntes);
    if (outro) {
      outro->Execute("DELETE FROM t WHERE x = 2");
      outro->Close();
    }
  }
}

TEST_F(ConexaoSqlcipherTeste, OperacoesNaConexaoFechadaOuAbertaDuasVezes) {
  CriaBd();
  auto c = Abre();
  EXPECT_EQ(FalhaDe([&] { c->Open(TextoConexaoDeTeste(kCaminho, kSenha)); }).numero(), 3705);
  EXPECT_EQ(c->State(), adStateOpen);
  c->Close();
  EXPECT_EQ(FalhaDe([&] { c->Close(); }).numero(), 3704);
  EXPECT_EQ(FalhaDe([&] { c->Execute("SELECT 1"); }).numero(), 3704);
  EXPECT_EQ(FalhaDe([&] { c->Execute("SELECT ?", {Valor{int64_t{1}}}); }).numero(), 3704);
  EXPECT_EQ(FalhaDe([&] { c->BeginTrans(); }).numero(), 3704);
  EXPECT_EQ(FalhaDe([&] { c->CommitTrans(); }).numero(), 3704);
  // Closed, it can be opened again.
  c->Open(TextoConexaoDeTeste(kCaminho, kSenha));
  EXPECT_EQ(c->State(), adStateOpen);
}

TEST_F(ConexaoSqlcipherTeste, TransacaoSoValeNoCommit) {
  CriaBd();
  auto c = Abre();
  c->BeginTrans();
  c->Execute("INSERT INTO t VALUES (1, 'a')");
  c->Execute("INSERT INTO t VALUES (2, 'b')");
  EXPECT_TRUE(Linhas("SELECT x FROM t").empty());  // not yet visible to another reader
  c->CommitTrans();
  EXPECT_EQ(Linhas("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "2"}));

  // A transaction left open when the connection closes is undone.
  c->BeginTrans();
  c->Execute("DELETE FROM t");
  c->Close();
  EXPECT_EQ(Linhas("SELECT count(*) FROM t"), (std::vector<std::string>{"2"}));

  c = Abre();
  EXPECT_EQ(FalhaDe([&] { c->CommitTrans(); }).numero(), numero::FalhaDoBanco);
  c->BeginTrans();
  EXPECT_EQ(FalhaDe([&] { c->BeginTrans(); }).numero(), numero::FalhaDoBanco);
}

// The statement kept prepared for runs with parameters must neither hold a
// transaction open nor keep one from ending: the version runner asks
// EmTransacao after a script, and rolls back what the script left.
TEST_F(ConexaoSqlcipherTeste, EmTransacaoComInstrucaoPreparadaGuardada) {
  CriaBd();
  auto c = Abre();
  const std::string insere = "INSERT INTO t VALUES (?, ?)";
  EXPECT_FALSE(c->EmTransacao());
  c->Execute(insere, {Valor{int64_t{1}}, Valor{std::string("um")}});
  EXPECT_FALSE(c->EmTransacao()) << "a run on its own commits";
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"1"}));

  c->Execute("BEGIN");
  c->Execute(insere, {Valor{int64_t{2}}, Valor{std::string("dois")}});
  c->Execute(insere, {Valor{int64_t{3}}, Valor{std::string("três")}});
  EXPECT_TRUE(c->EmTransacao());
  c->Execute("rollback");
  EXPECT_FALSE(c->EmTransacao());
  EXPECT_EQ(Linhas("SELECT x FROM t"), (std::vector<std::string>{"1"}));
  // Nothing is locked: another connection writes at once (no wait), and
  // rolling back again does nothing.
  ProvedorSqlcipher semEspera{fso, std::chrono::seconds(0)};
  auto outra = semEspera.NovaConexao();
  outra->Open(TextoConexaoDeTeste(kCaminho, kSenha));
  outra->Execute("INSERT INTO t VALUES (9, 'outro')");
  outra->Close();
  c->Execute("rollback");

  c->BeginTrans();
  c->Execute(insere, {Valor{int64_t{4}}, Valor{std::string("quatro")}});
  c->CommitTrans();
  EXPECT_FALSE(c->EmTransacao());
  EXPECT_EQ(Linhas("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "4", "9"}));

  // A failed run inside a transaction leaves it open for the caller to undo.
  c->BeginTrans();
  c->Execute(insere, {Valor{int64_t{5}}, Valor{std::string("cinco")}});
  EXPECT_EQ(FalhaDe([&] { c->Execute("INSERT INTO nada VALUES (?)", {Valor{}}); }).numero(),
            numero::TabelaInexistente);
  EXPECT_TRUE(c->EmTransacao());
  c->Execute("rollback");
  EXPECT_FALSE(c->EmTransacao());
  c->Close();
  EXPECT_FALSE(c->EmTransacao());
  EXPECT_EQ(Linhas("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "4", "9"}));
}

TEST_F(ConexaoSqlcipherTeste, ExecutaCadaInstrucaoEPaNaPrimeiraQueFalha) {
  CriaBd();
  auto c = Abre();
  c->Execute(
      " INSERT INTO t VALUES (1, 'a;b');\n"
      "-- comentário\n"
      "INSERT INTO t VALUES (2, 'c'); SELECT * FROM t;");
  EXPECT_EQ(Linhas("SELECT x, y FROM t ORDER BY x"), (std::vector<std::string>{"1|a;b", "2|c"}));

  Falha f = FalhaDe([&] {
    c->Execute(
        "INSERT INTO t VALUES (3, 'd'); INSERT INTO nada VALUES (1); INSERT INTO t "
        "VALUES (4, 'e')");
  });
  EXPECT_EQ(f.numero(), numero::TabelaInexistente);
  EXPECT_NE(f.descricao().find("no such table: nada"), std::string::npos) << f.descricao();
  EXPECT_EQ(Linhas("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "2", "3"}));

  // The engine stops at a NUL character; what follows is not passed over.
  using namespace std::string_literals;
  const std::string comNulo = "DELETE FROM t WHERE x = 3;\0DELETE FROM t"s;
  EXPECT_EQ(FalhaDe([&] { c->Execute(comNulo); }).numero(), numero::ErroDeSintaxe);
  EXPECT_EQ(Linhas("SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ConexaoSqlcipherTeste, NumerosDasFalhasDeInstrucao) {
  CriaBd();
  auto c = Abre();
  struct Caso {
    const char* texto;
    int32_t numero;
    const char* trecho;
  } casos[] = {
      {"UPDATE t SET zz = 1", numero::ColunaInexistente, "no such column: zz"},
      {"INSERT INTO t (x, zz) VALUES (1, 2)", numero::ColunaInexistente, "no column named zz"},
      {"DELETE FROM nada", numero::TabelaInexistente, "no such table: nada"},
      {"UPDAT t SET x = 1", numero::ErroDeSintaxe, "syntax error"},
      {"INSERT INTO t VALUES (1", numero::ErroDeSintaxe, "syntax error"},
      {"CREATE TABLE t (a)", numero::FalhaDoBanco, "already exists"},
      // Told by the engine's result code, not by words the data or the
      // schema put into its message: these are constraint failures.
      {"INSERT INTO k VALUES (0)", numero::FalhaDoBanco, "CHECK constraint failed"},
      {"INSERT INTO k VALUES (5)", numero::FalhaDoBanco, "no such table: de mentira"},
  };
  c->Execute(
      "CREATE TABLE k (a INTEGER, CONSTRAINT \"no such column syntax error\" CHECK (a > 0));"
      "CREATE TRIGGER g BEFORE INSERT ON k WHEN NEW.a = 5 BEGIN "
      "SELECT RAISE(ABORT, 'no such table: de mentira'); END;");
  for (const auto& k : casos) {
    Falha f = FalhaDe([&] { c->Execute(k.texto); });
    EXPECT_EQ(f.numero(), k.numero) << k.texto;
    EXPECT_NE(f.descricao().find(k.trecho), std::string::npos) << f.descricao();
    EXPECT_NE(f.descricao().find(k.texto), std::string::npos) << f.descricao();
  }
}

// The same text with parameters again and again is prepared once: every
// run still takes its own values, a failed run leaves nothing behind for the
// next, and between runs the statement holds no lock on the file.
TEST_F(ConexaoSqlcipherTeste, MesmaInstrucaoComParametrosRepetida) {
  CriaBd("CREATE TABLE t (x INTEGER PRIMARY KEY, y TEXT);");
  auto c = Abre();
  const std::string insere = "INSERT INTO t (x, y) VALUES (?, ?)";
  c->Execute(insere, {Valor(int64_t{1}), Valor(std::string("um"))});
  c->Execute(insere, {Valor(int64_t{2}), Valor(std::string("dois"))});
  EXPECT_THROW(c->Execute(insere, {Valor(int64_t{2}), Valor(std::string("repetido"))}), Falha);
  EXPECT_THROW(c->Execute(insere, {Valor(int64_t{3})}), Falha) << "faltou um parâmetro";
  c->Execute(insere, {Valor(int64_t{3}), Valor()});

  // Another connection writes while this one keeps the statement.
  auto outra = Abre();
  outra->Execute("INSERT INTO t (x, y) VALUES (4, 'quatro')");
  outra->Close();

  c->Execute("UPDATE t SET y = ? WHERE x = ?", {Valor(std::string("UM")), Valor(int64_t{1})});
  c->Execute(insere, {Valor(int64_t{5}), Valor(std::string("cinco"))});
  c->Close();
  EXPECT_EQ(Linhas("SELECT x || ':' || ifnull(y, 'nulo') FROM t ORDER BY x"),
            (std::vector<std::string>{"1:UM", "2:dois", "3:nulo", "4:quatro", "5:cinco"}));
}

TEST_F(ConexaoSqlcipherTeste, TextoVazioERollbackSemTransacaoNaoFalham) {
  CriaBd();
  auto c = Abre();
  for (const char* texto : {"", "   ", " \r\n", "-- só um comentário", ";", "rollback",
                            " ROLLBACK ", "Rollback;", " rollback ;\r\n"})
    EXPECT_NO_THROW(c->Execute(texto)) << "[" << texto << "]";
  EXPECT_EQ(c->State(), adStateOpen);

  // Inside a transaction "rollback" undoes it.
  c->BeginTrans();
  c->Execute("INSERT INTO t VALUES (1, 'a')");
  c->Execute(" rollback");
  EXPECT_EQ(FalhaDe([&] { c->CommitTrans(); }).numero(), numero::FalhaDoBanco);
  EXPECT_TRUE(Linhas("SELECT x FROM t").empty());

  // Only the text "rollback" itself is spared: another statement with it fails.
  EXPECT_EQ(FalhaDe([&] { c->Execute("rollback; rollback"); }).numero(), numero::FalhaDoBanco);
}

TEST_F(ConexaoSqlcipherTeste, ParametrosVinculadosNuncaEntramNoTexto) {
  CriaBd("CREATE TABLE t (x INTEGER, y TEXT, z REAL, w TEXT);");
  auto c = Abre();
  const std::string malicioso = "x', y='tudo'; DROP TABLE t; --";
  c->Execute("INSERT INTO t VALUES (?, ?, ?, ?)",
             {Valor{int64_t{-7}}, Valor{malicioso}, Valor{2.5}, Valor{}});
  EXPECT_EQ(Linhas("SELECT x, y, z, w, typeof(x), typeof(z) FROM t"),
            (std::vector<std::string>{"-7|" + malicioso + "|2.5|NULL|integer|real"}));

  EXPECT_EQ(FalhaDe([&] { c->Execute("INSERT INTO t (x) VALUES (?)", {}); }).numero(),
            numero::FalhaDoBanco);
  EXPECT_EQ(FalhaDe([&] {
              c->Execute("INSERT INTO t (x) VALUES (?); DELETE FROM t", {Valor{int64_t{1}}});
            }).numero(),
            numero::ErroDeSintaxe);
  EXPECT_EQ(FalhaDe([&] { c->Execute("UPDATE t SET zz = ?", {Valor{int64_t{1}}}); }).numero(),
            numero::ColunaInexistente);
  EXPECT_EQ(Linhas("SELECT count(*) FROM t"), (std::vector<std::string>{"1"}));
}

// Support staff open the same file with the engine's own shell and the key.
TEST_F(ConexaoSqlcipherTeste, ArquivoAbreNoShellDoSqlcipher) {
  CriaBd();
  auto c = Abre();
  c->Execute("INSERT INTO t VALUES (42, 'Escola Estadual São José')");
  c->Close();

  // The file is encrypted: its first bytes are not the plain format's header.
  EXPECT_NE(teste::LeArquivo(Arquivo()).substr(0, 15), "SQLite format 3");

  const auto comandos = pasta / "comandos.sql";
  const auto saida = pasta / "saida.txt";
  teste::EscreveArquivo(comandos, "PRAGMA key='BAL''DU;QRINO';\nSELECT x || '|' || y FROM t;\n");
  const std::string linha = "sqlcipher '" + Arquivo().string() + "' < '" + comandos.string() +
                            "' > '" + saida.string() + "' 2>&1";
  ASSERT_EQ(std::system(linha.c_str()), 0) << teste::LeArquivo(saida);
  EXPECT_NE(teste::LeArquivo(saida).find("42|Escola Estadual São José"), std::string::npos)
      << teste::LeArquivo(saida);

  // Without the key the shell reads nothing.
  teste::EscreveArquivo(comandos, "SELECT x FROM t;\n");
  std::system(linha.c_str());
  EXPECT_NE(teste::LeArquivo(saida).find("not a database"), std::string::npos)
      << teste::LeArquivo(saida);
}

}  // namespace
}  // namespace tavo
