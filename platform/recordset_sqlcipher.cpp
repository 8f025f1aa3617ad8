/*
 * Runs a query to its end in Open, copies every row into memory and then walks that copy. Field,
 * EOF_ and MoveNext share the index atual_, which runs from 0 to the number of rows, the latter
 * meaning past the end. Open must come first: those three and Close fail on a closed record set.
 */
#include "platform/recordset_sqlcipher.h"

#include <sqlcipher/sqlite3.h>

#include <memory>
#include <utility>

#include "platform/conexao_sqlcipher.h"
#include "platform/falha.h"
#include "platform/falha_sqlcipher.h"
#include "platform/texto.h"

namespace tavo {
namespace {

struct Finaliza {
  // Lets the unique_ptr release the statement on every way out of Open, exceptions included.
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Instrucao = std::unique_ptr<sqlite3_stmt, Finaliza>;

// The type is asked for each value, since SQLite lets rows of one column hold different types.
Valor ValorDaColuna(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, c);
    case SQLITE_NULL:
      return std::monostate{};
    default: {  // text, or the bytes of a blob
      // SQLite's pointer lasts only until the next step or finalize, so the bytes are copied. A
      // blob of length zero comes back as a null pointer and becomes an empty string; the explicit
      // length keeps embedded zero bytes.
      const void* dados = sqlite3_column_blob(st, c);
      int tamanho = sqlite3_column_bytes(st, c);
      return dados ? std::string(static_cast<const char*>(dados), static_cast<size_t>(tamanho))
                   : std::string();
    }
  }
}

}  // namespace

void RecordsetSqlcipher::Open(const std::string& consulta, ConexaoBanco& conexao) {
  if (aberto_)
    Levanta(numero::ObjetoAberto,
            "Operação não permitida: o conjunto de registros já está aberto.");
  // Only this provider's connection has an engine handle to prepare the query with.
  auto* nossa = dynamic_cast<ConexaoSqlcipher*>(&conexao);
  if (!nossa)
    Levanta(numero::ConexaoInvalida,
            "A conexão não pode ser usada para esta operação: ela não é deste provedor.");
  sqlite3* db = nossa->Motor();

  const char* const fim = consulta.c_str() + consulta.size();
  const char* resto = nullptr;
  sqlite3_stmt* bruto = nullptr;
  if (sqlite3_prepare_v2(db, consulta.c_str(), static_cast<int>(consulta.size()), &bruto, &resto) !=
      SQLITE_OK)
    throw FalhaDoMotor(db, consulta, nossa->Arquivo());
  // Text holding only blanks or comments prepares without error but yields no statement, hence the
  // null test that follows.
  Instrucao st(bruto);
  if (!st) Levanta(numero::ErroDeSintaxe, "Consulta vazia: não há o que abrir.");
  {
    // A record set is the result of one query; a second statement after it
    // would otherwise pass unseen.
    sqlite3_stmt* segunda = nullptr;
    const char* aposSegunda = nullptr;
    // Prepares what follows the first statement. "SELECT 1; " leaves only a blank, which gives
    // SQLITE_OK and no statement, and passes; "SELECT 1; SELECT 2" yields a second statement and
    // is refused, as is a tail that does not parse.
    if (sqlite3_prepare_v2(db, resto, static_cast<int>(fim - resto), &segunda, &aposSegunda) !=
            SQLITE_OK ||
        segunda) {
      sqlite3_finalize(segunda);
      Levanta(numero::ErroDeSintaxe,
              "Caracteres encontrados após o fim da consulta: '" + Resumo(consulta) + "'.");
    }
  }

  // Columns and rows gather in locals and reach the members only after the last step succeeds, so
  // a failure midway leaves the record set closed.
  std::vector<std::string> colunas;
  const int n = sqlite3_column_count(st.get());
  for (int c = 0; c < n; ++c) {
    const char* nome = sqlite3_column_name(st.get(), c);
    colunas.emplace_back(nome ? nome : "");
  }
  std::vector<std::vector<Valor>> linhas;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    std::vector<Valor> linha;
    linha.reserve(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) linha.push_back(ValorDaColuna(st.get(), c));
    linhas.push_back(std::move(linha));
  }
  // The loop ends on the first result that is not a row; anything but SQLITE_DONE is a failure,
  // and the rows read so far are discarded.
  if (rc != SQLITE_DONE) throw FalhaDoMotor(db, consulta, nossa->Arquivo());

  colunas_ = std::move(colunas);
  linhas_ = std::move(linhas);
  atual_ = 0;
  aberto_ = true;
}

void RecordsetSqlcipher::FalhaSeFechado() const {
  if (!aberto_)
    Levanta(numero::ObjetoFechado, "Operação não permitida: o conjunto de registros está fechado.");
}

bool RecordsetSqlcipher::EOF_() const {
  FalhaSeFechado();
  // An empty result is at its end from the start, since 0 >= 0.
  return atual_ >= linhas_.size();
}

Valor RecordsetSqlcipher::Field(const std::string& coluna) const {
  FalhaSeFechado();
  // The column is looked up before the row is checked, so an unknown name gives 3265 even past the
  // last row. Of columns whose names differ only in case, the first wins.
  for (size_t c = 0; c < colunas_.size(); ++c) {
    if (!IgualSemCaixa(colunas_[c], coluna)) continue;
    if (atual_ >= linhas_.size())
      Levanta(numero::SemRegistroAtual,
              "Não há registro atual: o conjunto de registros passou do último registro.");
    return linhas_[atual_][c];
  }
  Levanta(numero::ItemNaoEncontrado, "Item não encontrado na coleção: " + coluna);
}

void RecordsetSqlcipher::MoveNext() {
  FalhaSeFechado();
  if (atual_ >= linhas_.size())
    Levanta(numero::SemRegistroAtual,
            "Não há registro atual: o conjunto de registros passou do último registro.");
  // With three rows, the move from the last takes atual_ from 2 to 3, where EOF_ turns true; one
  // more move fails with 3021.
  ++atual_;
}

int RecordsetSqlcipher::State() const {
  return aberto_ ? adStateOpen : adStateClosed;
}

void RecordsetSqlcipher::Close() {
  FalhaSeFechado();
  // The object can be opened again after this; a second Close in a row fails with 3704.
  aberto_ = false;
  colunas_.clear();
  linhas_.clear();
  atual_ = 0;
}

}  // namespace tavo
