#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "nucleo/status_saida.h"

namespace tavo {

// What the check found, one finding at a time:
//   Ok       what holds;
//   Aviso    what the update copes with (a read-only file it replaces, a
//            script line it will never run);
//   Impede   what would stop it, and why;
//   Erro     what could not be checked at all.
enum class TipoAchado { Ok, Aviso, Impede, Erro };

struct Achado {
  TipoAchado tipo;
  std::string texto;  // one line, in Portuguese
};

struct ResultadoVerificacao {
  std::vector<Achado> achados;
  // Whether the update would start cleanly, something would stop it, or
  // the check itself could not be made (settings unreadable, no database,
  // wrong password).
  int status = kVerificacaoNaoFeita;
};

class ServicosReais;

struct OpcoesVerificacao {
  // The services to check with, when the caller has them already (their
  // key derivations are shared then); otherwise the check makes its own.
  ServicosReais* servicos = nullptr;
};

// Whether an update from this package would start cleanly, without
// changing anything anywhere (the database is opened for reading only,
// nothing is created, the journal is not written), and without printing:
// the window asks this before it starts an update.
ResultadoVerificacao VerificaAtualizacao(const OpcoesVerificacao& opcoes = {});

// A finding as `--verificar` prints it: "[ok] ...", "[aviso] ...",
// "[impede] ...", "[erro] ...".
std::string LinhaDoAchado(const Achado& achado);

// `AtualizaTavo --verificar`: the findings one line each on `saida`, then
// one "Resultado: ..." line. Returns the status above.
int ExecutaVerificacao(std::FILE* saida = stdout);

// The findings and the closing line alone, for another mode that prints
// the check first (the rehearsal).
void ImprimeVerificacao(const ResultadoVerificacao& resultado, std::FILE* saida);

}  // namespace tavo
