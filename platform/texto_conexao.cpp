/*
 * Reads a connection text into its fields and builds such a text from a path and a password. The
 * reader walks from one ";" to the next and decides whether each piece starts a pair or continues
 * an unquoted password. The builder doubles the quotes that the reader later reduces to one, so a
 * password holding ";" or quotes comes back unchanged.
 */
#include "platform/texto_conexao.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/apaga_segredo.h"
#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

constexpr std::string_view kChaveSenha = "Jet OLEDB:Database Password";

// Keys a connection text for this provider may carry. A piece that starts
// with one of them begins a new pair even inside an unquoted password.
bool ChaveConhecida(std::string_view chave) {
  static const std::vector<std::string_view> chaves = {
      "Provider", "Data Source",         "Persist Security Info", "User ID",         "Password",
      "Mode",     "Extended Properties", "Locale Identifier",     "Initial Catalog", "File Name",
  };
  for (auto c : chaves)
    if (IgualSemCaixa(chave, c)) return true;
  constexpr std::string_view jet = "Jet OLEDB:";
  // Whatever follows the prefix counts as a key; the prefix alone doesn't.
  return chave.size() > jet.size() && IgualSemCaixa(chave.substr(0, jet.size()), jet);
}

bool EhBranco(char c) {
  return c == ' ' || c == '\t';
}

// The text names the key only: the value may be the password.
[[noreturn]] void Malformado(const std::string& chave, const std::string& porque) {
  Levanta(numero::FalhaDoBanco,
          "Não foi possível abrir o banco de dados: o texto da conexão está malformado (o "
          "valor de '" +
              chave + "' " + porque + ").");
}

// ADO's modes: "Read", "Write", "ReadWrite", "Share Deny ..." joined by
// "|", or their sum as a number (read 1, write 2). Only reading without
// writing opens read-only.
ModoAcesso LeModo(std::string_view valor) {
  const std::string v = Trim(std::string(valor));
  int numeroDoModo = 0;
  auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), numeroDoModo);
  // The number must fill the whole text. Only its two low bits decide: 17 & 3 is 1, read-only,
  // while 3 & 3 is 3, read and write.
  if (erro == std::errc() && fim == v.data() + v.size() && !v.empty())
    return (numeroDoModo & 3) == 1 ? ModoAcesso::SoLeitura : ModoAcesso::LeituraEEscrita;
  bool le = false, grava = false;
  // Each part must match a name whole, so "Read|Share Deny Write" stays read-only.
  for (const std::string& parte : Split(v, '|')) {
    const std::string p = Trim(parte);
    if (IgualSemCaixa(p, "Read")) le = true;
    if (IgualSemCaixa(p, "Write") || IgualSemCaixa(p, "ReadWrite")) grava = true;
  }
  return le && !grava ? ModoAcesso::SoLeitura : ModoAcesso::LeituraEEscrita;
}

}  // namespace

TextoConexao LeTextoConexao(const std::string& texto) {
  TextoConexao r;
  bool dentroDaSenha = false;
  const size_t n = texto.size();
  size_t i = 0;
  // The round at i == n handles the empty piece after a final ";", which an unquoted password
  // keeps as its own last character.
  while (i <= n) {
    size_t pontoEVirgula = texto.find(';', i);
    if (pontoEVirgula == std::string::npos) pontoEVirgula = n;
    const size_t igual = texto.find('=', i);
    const bool temIgual = igual != std::string::npos && igual < pontoEVirgula;
    const std::string chave = temIgual ? Trim(texto.substr(i, igual - i)) : std::string();
    // With an unquoted password "ab" followed by ";x=1;Mode=Read", the piece "x=1" joins it,
    // giving "ab;x=1", and "Mode" ends it.
    if (!temIgual || (dentroDaSenha && !ChaveConhecida(chave))) {
      // Not a pair of ours: inside an unquoted password it is part of it.
      if (dentroDaSenha) r.senha += ";" + texto.substr(i, pontoEVirgula - i);
      i = pontoEVirgula + 1;
      continue;
    }
    dentroDaSenha = false;

    // Blanks are skipped only to look for an opening quote; an unquoted value is cut from just
    // after the "=" and keeps them.
    size_t inicio = igual + 1;
    while (inicio < n && EhBranco(texto[inicio])) ++inicio;
    std::string valor;
    bool entreAspas = false;
    if (inicio < n && (texto[inicio] == '"' || texto[inicio] == '\'')) {
      const char aspa = texto[inicio];
      entreAspas = true;
      size_t k = inicio + 1;
      for (;; ++k) {
        if (k >= n) Malformado(chave, "abre aspas que não se fecham");
        if (texto[k] != aspa) {
          valor += texto[k];
        } else if (k + 1 < n && texto[k + 1] == aspa) {
          valor += aspa;
          ++k;
        } else {
          break;
        }
      }
      ++k;
      while (k < n && EhBranco(texto[k])) ++k;
      if (k < n && texto[k] != ';') Malformado(chave, "tem texto depois das aspas que o fecham");
      // The ";" found earlier may lie inside the quotes, so the next piece must start from the one
      // after the closing quote.
      pontoEVirgula = k;
    } else {
      valor = texto.substr(igual + 1, pontoEVirgula - igual - 1);
    }
    i = pontoEVirgula + 1;

    // A key given twice keeps its last value.
    if (IgualSemCaixa(chave, "Provider")) {
      r.provider = std::move(valor);
      r.temProvider = true;
    } else if (IgualSemCaixa(chave, "Data Source")) {
      r.dataSource = std::move(valor);
      r.temDataSource = true;
    } else if (IgualSemCaixa(chave, "Mode")) {
      r.modo = LeModo(valor);
    } else if (IgualSemCaixa(chave, kChaveSenha)) {
      r.senha = std::move(valor);
      // Only an unquoted password can go on into later pieces; after a quoted one, unknown pieces
      // are ignored.
      dentroDaSenha = !entreAspas;
    }
    // The value may have held the password; leave nothing of it behind.
    ApagaSegredo(valor);
  }
  return r;
}

std::string ValorEntreAspas(std::string_view valor) {
  std::string r = "\"";
  for (char c : valor) {
    r += c;
    // Single quotes need no doubling inside double quotes: a"b'c becomes "a""b'c".
    if (c == '"') r += '"';
  }
  r += '"';
  return r;
}

std::string MontaTextoConexao(const std::string& caminho, const std::string& senha,
                              ModoAcesso modo) {
  // The emptiness test guards front() and back(), which need at least one character.
  const bool caminhoPrecisaDeAspas =
      caminho.find_first_of(";\"'") != std::string::npos ||
      (!caminho.empty() && (EhBranco(caminho.front()) || EhBranco(caminho.back())));
  std::string texto =
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
      (caminhoPrecisaDeAspas ? ValorEntreAspas(caminho) : caminho) +
      ";Persist Security Info=False;Jet OLEDB:Database Password=" + ValorEntreAspas(senha);
  // Read and write is what the reader assumes without a Mode, so only read-only is written out.
  if (modo == ModoAcesso::SoLeitura) texto += ";Mode=Read";
  return texto;
}

}  // namespace tavo
