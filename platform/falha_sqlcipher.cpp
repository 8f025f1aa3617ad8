/*
 * Turns the engine's last error into a Falha with a Portuguese description. FalhaDoMotor reads
 * message and code from the connection, so it must run before another call on that connection
 * replaces them. It shortens the statement with Resumo and words a lock with DescricaoDaTrava.
 */
#include "platform/falha_sqlcipher.h"

#include <sqlcipher/sqlite3.h>

namespace tavo {
namespace {

constexpr size_t kTamanhoResumo = 160;

bool Contem(std::string_view s, std::string_view parte) {
  return s.find(parte) != std::string_view::npos;
}

bool EhEspaco(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Resumo(std::string_view texto) {
  while (!texto.empty() && EhEspaco(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && EhEspaco(texto.back())) texto.remove_suffix(1);
  if (texto.size() <= kTamanhoResumo) return std::string(texto);
  // Here texto is longer than 160 bytes, so texto[corte] exists. If byte 160 is the second byte of
  // a two-byte character, the cut moves to 159 and the whole character is dropped.
  size_t corte = kTamanhoResumo;
  // Back off UTF-8 continuation bytes so the cut falls between characters.
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return std::string(texto.substr(0, corte)) + "...";
}

std::string DescricaoDaTrava(std::string_view oQue, std::chrono::seconds espera) {
  const long long segundos = espera.count();
  std::string r = "outro programa manteve " + std::string(oQue) + " travado";
  // A wait of 0 leaves the duration out, 1 gives "1 segundo" and 5 gives "5 segundos".
  if (segundos > 0)
    r += " por mais de " + std::to_string(segundos) + (segundos == 1 ? " segundo" : " segundos");
  return r + "; tente de novo quando ele terminar";
}

Falha FalhaDoMotor(sqlite3* db, std::string_view texto, const ArquivoDoMotor& arquivo) {
  if (!db) return Falha(numero::FalhaDoBanco, "Falha do banco de dados: sem memória");
  const std::string mensagem = sqlite3_errmsg(db);
  const std::string onde = " em '" + Resumo(texto) + "': " + mensagem;
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xFF is 5, SQLITE_BUSY. Variants thus reach the same case.
  switch (sqlite3_extended_errcode(db) & 0xFF) {
    case SQLITE_ERROR:
      // The engine gives a missing column or table and a syntax error one
      // and the same code; only its message tells them apart.
      if (Contem(mensagem, "no such column") || Contem(mensagem, "has no column named"))
        return Falha(numero::ColunaInexistente, "Coluna inexistente" + onde);
      if (Contem(mensagem, "no such table"))
        return Falha(numero::TabelaInexistente, "Tabela inexistente" + onde);
      if (Contem(mensagem, "syntax error") || Contem(mensagem, "incomplete input") ||
          Contem(mensagem, "unrecognized token"))
        return Falha(numero::ErroDeSintaxe, "Erro de sintaxe" + onde);
      // An SQLITE_ERROR with any other message falls to the general failure at the end.
      break;
    case SQLITE_BUSY:
      return Falha(
          numero::FalhaDoBanco,
          "Banco de dados travado" + onde + " (" +
              DescricaoDaTrava("o banco de dados '" + arquivo.fonte + "'", arquivo.espera) + ")");
    case SQLITE_READONLY:
      return Falha(numero::FalhaDoBanco, "Banco de dados só para leitura" + onde);
    case SQLITE_FULL:
      return Falha(numero::FalhaDoBanco, "Disco cheio" + onde);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Falha(numero::FalhaDoBanco, "Banco de dados danificado" + onde);
    default:
      break;
  }
  return Falha(numero::FalhaDoBanco, "Falha do banco de dados" + onde);
}

}  // namespace tavo
