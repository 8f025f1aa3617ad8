#include "platform/conexao_sqlcipher.h"

// The engine declares its keying calls only for builds that ask for them.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/apaga_segredo.h"
#include "platform/falha.h"
#include "platform/falha_sqlcipher.h"
#include "platform/texto.h"
#include "platform/texto_conexao.h"

namespace tavo {
namespace {

struct Finaliza {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Instrucao = std::unique_ptr<sqlite3_stmt, Finaliza>;

struct FechaMotor {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using MotorAberto = std::unique_ptr<sqlite3, FechaMotor>;

constexpr std::string_view kProvider = "Microsoft.Jet.OLEDB.4.0";

[[noreturn]] void FalhaAoAbrir(const std::string& fonte, const std::string& motivo) {
  Levanta(numero::FalhaDoBanco,
          "Não foi possível abrir o banco de dados '" + fonte + "': " + motivo);
}

[[noreturn]] void ConexaoFechada() {
  Levanta(numero::ObjetoFechado, "Operação não permitida: a conexão está fechada.");
}

// Runs a statement of the opening sequence and returns the first column of
// its first row, if there is one.
bool PrimeiroValor(sqlite3* db, const char* sql, std::string& valor) {
  sqlite3_stmt* bruto = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &bruto, nullptr) != SQLITE_OK) return false;
  Instrucao st(bruto);
  int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    valor = t ? reinterpret_cast<const char*>(t) : "";
    return true;
  }
  valor.clear();
  return rc == SQLITE_DONE;
}

// How a read-only connection reaches the file. The engine reads a database
// in WAL mode through its -wal and -shm, and makes both when they are
// missing, even for a connection that only reads; a connection that is to
// leave nothing beside the file first learns, without locks ("nolock"),
// whether the file is in WAL mode (the engine then refuses it). When it is,
// and no -wal is beside it, the main file alone is the whole database, and
// it is read as a file that does not change ("immutable"), through which
// the engine makes nothing. Every other file is read as always, with locks.
enum class Leitura { ComTravas, Sondagem, Imutavel };

// The file as a URI, every byte that could end or change the path escaped.
std::string UriDoArquivo(const std::filesystem::path& arquivo, const char* parametro) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : std::filesystem::absolute(arquivo).string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?" + parametro;
}

// Opens the engine on the file, waiting for other programs' locks as long
// as the connection is told to.
MotorAberto AbreMotor(const std::filesystem::path& arquivo, ModoAcesso modo,
                      const ArquivoDoMotor& origem, Leitura leitura = Leitura::ComTravas) {
  // Never create: a missing file must stay missing.
  const int modoDoMotor =
      modo == ModoAcesso::SoLeitura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const std::string nome = leitura == Leitura::Sondagem   ? UriDoArquivo(arquivo, "nolock=1")
                           : leitura == Leitura::Imutavel ? UriDoArquivo(arquivo, "immutable=1")
                                                          : arquivo.string();
  sqlite3* bruto = nullptr;
  int rc =
      sqlite3_open_v2(nome.c_str(), &bruto,
                      modoDoMotor | (leitura == Leitura::ComTravas ? 0 : SQLITE_OPEN_URI), nullptr);
  MotorAberto db(bruto);
  if (rc != SQLITE_OK) FalhaAoAbrir(origem.fonte, db ? sqlite3_errmsg(db.get()) : "sem memória");
  const auto milissegundos = std::chrono::duration_cast<std::chrono::milliseconds>(origem.espera);
  sqlite3_busy_timeout(db.get(), static_cast<int>(milissegundos.count()));

  std::string versaoCifra;
  if (!PrimeiroValor(db.get(), "PRAGMA cipher_version", versaoCifra) || versaoCifra.empty())
    FalhaAoAbrir(origem.fonte,
                 "o motor do banco de dados não tem criptografia (SQLCipher ausente).");
  return db;
}

// The file's salt, its first bytes, read through the engine's own handle of
// the file: the engine's locks are POSIX locks of the whole process, and
// closing a descriptor of our own would drop those that this process's
// other connections hold on the file.
bool LeSal(sqlite3* db, ChavesDoBanco::Sal& sal) {
  sqlite3_file* arquivo = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &arquivo) != SQLITE_OK ||
      !arquivo || !arquivo->pMethods)
    return false;
  return arquivo->pMethods->xRead(arquivo, sal.data(), static_cast<int>(sal.size()), 0) ==
         SQLITE_OK;
}

// Keys the connection and reads the file once, since a wrong key shows only
// at the first read. Gives the engine's result code.
int ChaveiaELe(sqlite3* db, const char* chave, size_t tamanho) {
  if (sqlite3_key(db, chave, static_cast<int>(tamanho)) != SQLITE_OK) return sqlite3_errcode(db);
  std::string ignorado;
  if (PrimeiroValor(db, "SELECT count(*) FROM sqlite_master", ignorado)) return SQLITE_OK;
  const int rc = sqlite3_errcode(db);
  return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

bool EhEspaco(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "rollback" in any letter case, blanks around it, one ";" after it.
bool EhRollback(std::string_view texto) {
  auto apara = [](std::string_view& s) {
    while (!s.empty() && EhEspaco(s.front())) s.remove_prefix(1);
    while (!s.empty() && EhEspaco(s.back())) s.remove_suffix(1);
  };
  apara(texto);
  if (!texto.empty() && texto.back() == ';') {
    texto.remove_suffix(1);
    apara(texto);
  }
  return IgualSemCaixa(texto, "rollback");
}

// Runs a prepared statement to its end, discarding any rows.
void ExecutaAteOFim(sqlite3* db, sqlite3_stmt* st, std::string_view texto,
                    const ArquivoDoMotor& arquivo) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw FalhaDoMotor(db, texto, arquivo);
}

void Vincula(sqlite3* db, sqlite3_stmt* st, int posicao, const Valor& v, std::string_view texto,
             const ArquivoDoMotor& arquivo) {
  int rc = std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(st, posicao);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return sqlite3_bind_int64(st, posicao, x);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(st, posicao, x);
        } else {
          return sqlite3_bind_text(st, posicao, x.data(), static_cast<int>(x.size()),
                                   SQLITE_TRANSIENT);
        }
      },
      v);
  if (rc != SQLITE_OK) throw FalhaDoMotor(db, texto, arquivo);
}

}  // namespace

ConexaoSqlcipher::ConexaoSqlcipher(SistemaArquivos& fso, ChavesDoBanco& chaves,
                                   std::chrono::seconds espera, std::filesystem::path semDescarga)
    : fso_(fso), chaves_(chaves), semDescarga_(std::move(semDescarga)) {
  arquivo_.espera = espera;
}

ConexaoSqlcipher::~ConexaoSqlcipher() {
  DescartaPreparada();
  if (db_) sqlite3_close_v2(db_);
}

void ConexaoSqlcipher::DescartaPreparada() {
  sqlite3_finalize(preparada_);
  preparada_ = nullptr;
  textoPreparado_.clear();
}

void ConexaoSqlcipher::Open(const std::string& textoConexao) {
  if (db_) Levanta(numero::ObjetoAberto, "Operação não permitida: a conexão já está aberta.");
  TextoConexao partes = LeTextoConexao(textoConexao);
  ApagaAoSair apagaSenha(partes.senha);
  if (partes.temProvider && !IgualSemCaixa(Trim(partes.provider), kProvider))
    Levanta(numero::ProvedorNaoEncontrado, "Provedor não encontrado: '" + partes.provider + "'.");
  const std::string& fonte = partes.dataSource;
  if (!partes.temDataSource || Trim(fonte).empty())
    Levanta(numero::FalhaDoBanco,
            "Não foi possível abrir o banco de dados: a conexão não indica o arquivo (Data "
            "Source).");
  ArquivoDoMotor origem{fonte, arquivo_.espera};

  std::filesystem::path arquivo;
  try {
    arquivo = fso_.CaminhoHost(fonte);
  } catch (const Falha& f) {
    FalhaAoAbrir(fonte, f.descricao());
  }
  std::error_code ec;
  const auto estado = std::filesystem::status(arquivo, ec);
  if (estado.type() == std::filesystem::file_type::not_found)
    FalhaAoAbrir(fonte, "o arquivo não existe.");
  if (std::filesystem::is_regular_file(estado) && std::filesystem::file_size(arquivo, ec) == 0 &&
      !ec)
    // The engine would take an empty file for a new database and write one
    // into it; a database file that holds nothing is not a database.
    FalhaAoAbrir(fonte, "o arquivo está vazio; não é um banco de dados.");

  // A read-only connection leaves nothing beside the file: see Leitura.
  Leitura leitura = Leitura::ComTravas;
  if (partes.modo == ModoAcesso::SoLeitura) {
    const auto existe = [&](const char* sufixo) {
      std::error_code erro;
      return std::filesystem::exists(arquivo.string() + sufixo, erro) || erro;
    };
    if (!existe("-wal") && !existe("-shm")) leitura = Leitura::Sondagem;
  }
  MotorAberto db;
  int rc = SQLITE_NOTADB;
  for (;;) {
    db = AbreMotor(arquivo, partes.modo, origem, leitura);
    rc = SQLITE_NOTADB;
    // The raw key spares the slow derivation the passphrase costs at every
    // open. A file made with other settings refuses it and opens with the
    // passphrase, as it always did.
    ChavesDoBanco::Sal sal{};
    ChavesDoBanco::TextoChave chave{};
    if (LeSal(db.get(), sal) && chaves_.ChaveBruta(sal, partes.senha, chave)) {
      rc = ChaveiaELe(db.get(), chave.data(), chave.size());
      ApagaSegredo(chave);
      if (rc == SQLITE_NOTADB) {
        chaves_.Recusada(sal, partes.senha);
        // A refused key stays with the connection; the passphrase needs a
        // fresh one.
        db.reset();
        db = AbreMotor(arquivo, partes.modo, origem, leitura);
      }
    }
    if (rc == SQLITE_NOTADB) rc = ChaveiaELe(db.get(), partes.senha.data(), partes.senha.size());
    ApagaSegredo(sal);
    if (leitura != Leitura::Sondagem) break;
    // The probe read without locks: a WAL file is read as it is, any other
    // again with locks, as always (a hot journal beside it among them). A
    // wrong password fails at once.
    if (rc == SQLITE_NOTADB) break;
    leitura = rc == SQLITE_CANTOPEN ? Leitura::Imutavel : Leitura::ComTravas;
  }

  if (rc != SQLITE_OK) {
    const std::string mensagem = sqlite3_errmsg(db.get());
    if (rc == SQLITE_NOTADB)
      FalhaAoAbrir(fonte,
                   "a senha não confere ou o arquivo não é um banco de dados (" + mensagem + ")");
    if ((rc & 0xFF) == SQLITE_BUSY)
      FalhaAoAbrir(fonte, DescricaoDaTrava("o arquivo", origem.espera) + " (" + mensagem + ").");
    FalhaAoAbrir(fonte, mensagem);
  }
  if (partes.modo != ModoAcesso::SoLeitura && sqlite3_db_readonly(db.get(), "main") == 1)
    FalhaAoAbrir(fonte, "o arquivo só pode ser lido; o banco de dados precisa ser gravado.");
  // How a commit waits for the disk. The pragma reads the schema, so it
  // takes effect only once the file is keyed: set before, the engine drops
  // it silently.
  //
  // A commit in rollback-journal mode ends by deleting the journal, which
  // the engine by default leaves to the file system's own time: a power cut
  // before the folder is written brings the journal back, and the next
  // opening undoes a transaction already reported (and whose version's
  // script a temporary-folder run then removed). EXTRA flushes the folder
  // at each commit; a version commits once, so it costs one flush each.
  // A file thrown away at the end needs no flush at all: its first commit
  // would otherwise wait for every byte of a fresh copy to reach the disk.
  if (partes.modo != ModoAcesso::SoLeitura) {
    const bool descartavel =
        !semDescarga_.empty() && std::filesystem::equivalent(arquivo, semDescarga_, ec);
    sqlite3_exec(db.get(), descartavel ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = EXTRA",
                 nullptr, nullptr, nullptr);
  }

  arquivo_ = std::move(origem);
  db_ = db.release();
}

int ConexaoSqlcipher::State() const {
  return db_ ? adStateOpen : adStateClosed;
}

void ConexaoSqlcipher::Close() {
  if (!db_) ConexaoFechada();
  DescartaPreparada();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3* ConexaoSqlcipher::AbertoOuFalha() const {
  if (!db_) ConexaoFechada();
  return db_;
}

sqlite3* ConexaoSqlcipher::Motor() const {
  if (!db_)
    Levanta(numero::ConexaoInvalida,
            "A conexão não pode ser usada para esta operação: ela está fechada.");
  return db_;
}

void ConexaoSqlcipher::BeginTrans() {
  // The write lock is taken at once, waiting for another program's as every
  // step does: a transaction that read first and then wants to write is
  // never granted the wait (the engine refuses it at once rather than risk
  // two readers waiting on each other), so a writer met halfway through
  // would fail it. A read-only connection only reads.
  sqlite3* db = AbertoOuFalha();
  Execute(sqlite3_db_readonly(db, "main") == 1 ? "BEGIN" : "BEGIN IMMEDIATE");
}

bool ConexaoSqlcipher::EmTransacao() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void ConexaoSqlcipher::CommitTrans() {
  Execute("COMMIT");
}

void ConexaoSqlcipher::Execute(const std::string& texto) {
  sqlite3* db = AbertoOuFalha();
  // Undoing what was never begun is no failure, so that a failed batch's
  // own description is what reaches the operator.
  if (EhRollback(texto) && sqlite3_get_autocommit(db)) return;
  const char* resto = texto.c_str();
  const char* const fim = texto.c_str() + texto.size();
  while (resto < fim) {
    sqlite3_stmt* bruto = nullptr;
    const char* inicio = resto;
    // The length counts the text's terminating NUL: told that the text
    // ends there, the engine reads it in place; told a length short of it,
    // it copies the rest of the text for every statement, which makes a
    // long batch cost the square of its length.
    if (sqlite3_prepare_v2(db, inicio, static_cast<int>(fim - inicio) + 1, &bruto, &resto) !=
        SQLITE_OK)
      throw FalhaDoMotor(db, std::string_view(inicio, fim - inicio), arquivo_);
    if (!bruto) {
      // Blanks or a comment. The engine stops short at a NUL character;
      // what follows one would otherwise be passed over or loop forever.
      if (resto == inicio)
        Levanta(numero::ErroDeSintaxe,
                "Caractere nulo na instrução: '" + Resumo(std::string_view(texto)) + "'.");
      continue;
    }
    Instrucao st(bruto);
    ExecutaAteOFim(db, st.get(), std::string_view(inicio, resto - inicio), arquivo_);
  }
}

void ConexaoSqlcipher::Execute(const std::string& texto, const std::vector<Valor>& parametros) {
  sqlite3* db = AbertoOuFalha();
  if (!preparada_ || texto != textoPreparado_) {
    DescartaPreparada();
    sqlite3_stmt* bruto = nullptr;
    const char* resto = nullptr;
    if (sqlite3_prepare_v2(db, texto.c_str(), static_cast<int>(texto.size()) + 1, &bruto, &resto) !=
        SQLITE_OK)
      throw FalhaDoMotor(db, texto, arquivo_);
    Instrucao st(bruto);
    if (!st) Levanta(numero::ErroDeSintaxe, "Instrução vazia: não há o que executar.");
    for (const char* c = resto; c < texto.c_str() + texto.size(); ++c)
      if (!EhEspaco(*c))
        Levanta(numero::ErroDeSintaxe,
                "Só uma instrução pode ser executada com parâmetros: '" + Resumo(texto) + "'.");
    preparada_ = st.release();
    textoPreparado_ = texto;
  }
  sqlite3_stmt* st = preparada_;
  // Whatever the last run left (its bindings, a failed step) goes first;
  // after this run the statement is reset again so that it holds no lock.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  struct Reinicia {
    sqlite3_stmt* st;
    ~Reinicia() { sqlite3_reset(st); }
  } reinicia{st};
  if (sqlite3_bind_parameter_count(st) != static_cast<int>(parametros.size()))
    Levanta(numero::FalhaDoBanco, "A instrução '" + Resumo(texto) + "' espera " +
                                      std::to_string(sqlite3_bind_parameter_count(st)) +
                                      " parâmetros; foram dados " +
                                      std::to_string(parametros.size()) + ".");
  for (size_t i = 0; i < parametros.size(); ++i)
    Vincula(db, st, static_cast<int>(i + 1), parametros[i], texto, arquivo_);
  ExecutaAteOFim(db, st, texto, arquivo_);
}

}  // namespace tavo
