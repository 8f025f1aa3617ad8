#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/valor.h"

namespace tavo::demo {

// Where the generated rows go, table by table, each row with a value for
// every column of its table in the schema's order.
class DestinoLinhas {
 public:
  virtual ~DestinoLinhas() = default;
  virtual void Grava(const std::string& tabela, std::vector<Valor> linha) = 0;
  // The bytes the database holds so far, the rows given included.
  virtual int64_t Tamanho() = 0;
};

// How many rows of each kind were made.
struct Contagem {
  int unidades = 0, turmas = 0, seriesDeTurma = 0, ambientes = 0, usuarios = 0, alunos = 0;
  int64_t notas = 0;
};

// The rows of the demo school (esquema_demo.h), the same on every run:
// series, subjects and the version record (2005.1.x); twelve school units
// with their rooms, users, teaching components and a few hundred classes
// with their series (most classes one, some several, a few none; the
// multi-grade flag mostly still to be filled); then pupils with their marks
// until the database holds about `bytesDesejados` (200 pupils at least).
Contagem GeraEscola(DestinoLinhas& destino, int64_t bytesDesejados);

}  // namespace tavo::demo
