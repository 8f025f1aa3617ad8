/*
 * Scans a script in two phases, first as far as the runner would go and then on to the end of the
 * file, and words the line numbers found as Portuguese sentences. The scan counts lines itself, so
 * it needs a reader still at the first line, and it leaves that reader consumed. The wording half
 * reads no file: it works from the filled struct alone, where linhaVazia selects the phrase.
 */
#include "dbupdate/linhas_nunca_executadas.h"

#include "dbupdate/regras_script.h"
#include "platform/falha.h"
#include "platform/numeros_falha.h"

namespace tavo {
namespace {

// "linha 4", "linhas 4 a 6, 9": runs of consecutive numbers joined.
std::string Intervalos(const std::vector<int>& linhas) {
  std::string texto;
  // Expects ascending numbers and at least one of them: an empty list would give a bare "linhas ",
  // so the callers test for that first.
  for (size_t i = 0; i < linhas.size();) {
    size_t j = i;
    while (j + 1 < linhas.size() && linhas[j + 1] == linhas[j] + 1) ++j;
    if (!texto.empty()) texto += ", ";
    texto += std::to_string(linhas[i]);
    // A run of two is listed, not spanned: 4, 5 gives "4, 5", while 4, 5, 6 gives "4 a 6".
    if (j > i) texto += (j == i + 1 ? ", " : " a ") + std::to_string(linhas[j]);
    i = j + 1;
  }
  return (linhas.size() == 1 ? "linha " : "linhas ") + texto;
}

}  // namespace

LinhasNuncaExecutadas ProcuraLinhasNuncaExecutadas(LeitorTexto& leitor) {
  LinhasNuncaExecutadas achadas;
  int numero = 0;
  std::vector<int> desdeOUltimoGo;
  // The runner's loop: it stops where the next line is empty or none is left.
  while (!leitor.AtEndOfLine()) {
    const std::string linha = LinhaDeScriptAparada(leitor.ReadLine());
    // Ignored lines count too, or the numbers would drift from those an editor shows.
    ++numero;
    if (EhLinhaGo(linha))
      desdeOUltimoGo.clear();
    else if (!EhLinhaIgnorada(linha))
      desdeOUltimoGo.push_back(numero);
  }
  achadas.semGoNoFim = desdeOUltimoGo;

  // Past the runner's end: an empty line, or the end of the file, which
  // reading on says (62).
  try {
    (void)leitor.ReadLine();
  } catch (const Falha& falha) {
    // Only the end of the file is a normal outcome here, and linhaVazia then stays 0; other
    // failures go on to the caller.
    if (falha.numero() != numero::EntradaAposFimDoArquivo) throw;
    return achadas;
  }
  achadas.linhaVazia = ++numero;
  for (;;) {
    std::string linha;
    try {
      linha = LinhaDeScriptAparada(leitor.ReadLine());
    } catch (const Falha& falha) {
      if (falha.numero() != numero::EntradaAposFimDoArquivo) throw;
      break;
    }
    ++numero;
    // Blank and comment lines of the tail are counted but not reported, since they would not have
    // run anyway.
    if (EhLinhaGo(linha) || !EhLinhaIgnorada(linha)) achadas.depoisDaLinhaVazia.push_back(numero);
  }
  return achadas;
}

std::vector<std::string> DescreveLinhasNuncaExecutadas(const std::string& script,
                                                       const LinhasNuncaExecutadas& linhas) {
  std::vector<std::string> textos;
  if (!linhas.semGoNoFim.empty())
    textos.push_back("Script " + script + ": " + Intervalos(linhas.semGoNoFim) +
                     (linhas.linhaVazia != 0
                          ? " não chega(m) a um GO antes da linha vazia " +
                                std::to_string(linhas.linhaVazia) + ", que encerra o script"
                          : " vem(êm) depois do último GO") +
                     ": nunca será(ão) executada(s).");
  if (!linhas.depoisDaLinhaVazia.empty())
    textos.push_back("Script " + script + ": a linha " + std::to_string(linhas.linhaVazia) +
                     " está vazia e encerra o script; " + Intervalos(linhas.depoisDaLinhaVazia) +
                     " depois dela nunca será(ão) lida(s) nem executada(s).");
  return textos;
}

}  // namespace tavo
