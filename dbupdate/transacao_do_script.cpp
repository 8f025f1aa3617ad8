#include "dbupdate/transacao_do_script.h"

#include <string>

#include "platform/texto.h"

namespace tavo {
namespace {

bool EhLetraDePalavra(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool EhEspaco(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Where a quoted name or text that starts at `i` ends (just past it).
size_t FimDeAspas(std::string_view s, size_t i) {
  const char fecha = s[i] == '[' ? ']' : s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != fecha) continue;
    // A doubled quote stands for itself inside the text.
    if (fecha != ']' && j + 1 < s.size() && s[j + 1] == fecha) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

bool EhGo(const std::string& linha) {
  return linha.size() == 2 && (linha[0] == 'G' || linha[0] == 'g') &&
         (linha[1] == 'O' || linha[1] == 'o');
}

}  // namespace

bool LoteControlaTransacao(std::string_view lote) {
  // Read once, token by token, without copying: a long batch costs its
  // length and no more.
  int palavras = 0;               // tokens of the current statement so far
  bool criacao = false;           // it starts with CREATE
  bool gatilho = false;           // a CREATE TRIGGER, whose body holds ";"
  bool anteriorEhEnd = false;     // its last token was END
  bool rollbackPendente = false;  // ROLLBACK read; TO would make it a savepoint's
  size_t i = 0;
  while (i < lote.size()) {
    const char c = lote[i];
    if (EhEspaco(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < lote.size() && lote[i + 1] == '-') {
      const size_t fim = lote.find('\n', i);
      i = fim == std::string_view::npos ? lote.size() : fim + 1;
      continue;
    }
    if (c == '/' && i + 1 < lote.size() && lote[i + 1] == '*') {
      const size_t fim = lote.find("*/", i + 2);
      i = fim == std::string_view::npos ? lote.size() : fim + 2;
      continue;
    }
    std::string_view token;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const size_t fim = FimDeAspas(lote, i);
      token = "'";
      i = fim;
    } else if (EhLetraDePalavra(c)) {
      size_t fim = i;
      while (fim < lote.size() && EhLetraDePalavra(lote[fim])) ++fim;
      token = lote.substr(i, fim - i);
      i = fim;
    } else {
      token = lote.substr(i, 1);
      ++i;
    }
    const auto eh = [&](std::string_view palavra) { return IgualSemCaixa(token, palavra); };

    if (rollbackPendente) {
      if (eh("TO")) {
        rollbackPendente = false;
      } else if (!eh("TRANSACTION")) {
        return true;
      }
    }
    if (token == ";") {
      if (gatilho && !anteriorEhEnd) continue;
      palavras = 0;
      criacao = gatilho = anteriorEhEnd = false;
      continue;
    }
    if (palavras == 0) {
      if (eh("BEGIN") || eh("COMMIT") || eh("END")) return true;
      // What the engine refuses, or does otherwise, inside a transaction.
      if (eh("VACUUM") || eh("ATTACH") || eh("DETACH") || eh("PRAGMA")) return true;
      rollbackPendente = eh("ROLLBACK");
      criacao = eh("CREATE");
    } else if (palavras <= 2 && criacao && eh("TRIGGER")) {
      gatilho = true;
    }
    ++palavras;
    anteriorEhEnd = gatilho && eh("END");
  }
  return rollbackPendente;
}

bool ScriptControlaTransacao(LeitorTexto& leitor) {
  std::string lote;
  while (!leitor.AtEndOfLine()) {
    const std::string lida = Trim(leitor.ReadLine());
    if (EhGo(lida)) {
      if (LoteControlaTransacao(lote)) return true;
      lote.clear();
    } else if (!lida.empty() && lida[0] != '*') {
      lote += ' ';
      lote += lida;
    }
  }
  return false;
}

}  // namespace tavo
