/*
 * Writes throttled progress amounts to a stream shared with whole lines of text. Informa opens a
 * work on its first call, drops amounts that come too soon and remembers the last text written.
 * Termina closes the work, so the next Informa starts its timing afresh. One mutex keeps their
 * writes from mixing.
 */
#include "app/linha_andamento.h"

#include <unistd.h>

#include "app/mascara_senha.h"
#include "app/texto_andamento.h"

namespace tavo {
namespace {

bool EhTerminal(std::FILE* saida) {
  return saida && ::isatty(::fileno(saida)) == 1;
}

// Back to the line's start, and the rest of the line cleared.
constexpr const char* kVoltaEApaga = "\r\033[K";

}  // namespace

LinhaDeAndamento::LinhaDeAndamento(std::FILE* saida) : LinhaDeAndamento(saida, EhTerminal(saida)) {}

LinhaDeAndamento::LinhaDeAndamento(std::FILE* saida, bool terminal)
    : saida_(saida), terminal_(terminal) {}

LinhaDeAndamento::~LinhaDeAndamento() {
  Termina();
}

void LinhaDeAndamento::Informa(MedidaAndamento medida, uint64_t feitos, uint64_t total) {
  const Relogio::time_point agora = Relogio::now();
  std::lock_guard<std::mutex> trava(mutex_);
  if (!emCurso_) {
    emCurso_ = true;
    escrita_ = false;
    inicio_ = agora;
  }
  if (terminal_) {
    if (escrita_ && agora - ultima_ < kIntervaloTerminal) return;
  } else {
    // Off a terminal the first amount also waits, counted from inicio_: a work told at 0, 400 and
    // 1100 ms writes only at 1100.
    if (agora - inicio_ < kIntervaloArquivo) return;
    if (escrita_ && agora - ultima_ < kIntervaloArquivo) return;
  }
  const std::string texto = MascaraSenhaConfigurada(TextoDoAndamento(medida, feitos, total));
  // An amount that has not moved says nothing new.
  if (escrita_ && texto == ultimoTexto_ && (naTela_ || !terminal_)) return;
  escrita_ = true;
  ultima_ = agora;
  ultimoTexto_ = texto;
  if (terminal_) {
    std::fprintf(saida_, "%s  %s", kVoltaEApaga, texto.c_str());
    naTela_ = true;
  } else {
    std::fprintf(saida_, "  %s\n", texto.c_str());
  }
  std::fflush(saida_);
}

// Call with mutex_ held; it takes no lock and leaves flushing to the caller. Clearing naTela_ lets
// Informa redraw an unchanged amount after a whole line displaced it.
void LinhaDeAndamento::ApagaNoTerminal() {
  if (!naTela_) return;
  std::fputs(kVoltaEApaga, saida_);
  naTela_ = false;
}

void LinhaDeAndamento::Termina() {
  std::lock_guard<std::mutex> trava(mutex_);
  emCurso_ = false;
  escrita_ = false;
  if (naTela_) {
    ApagaNoTerminal();
    std::fflush(saida_);
  }
}

void LinhaDeAndamento::EscreveLinha(const std::string& linha) {
  std::lock_guard<std::mutex> trava(mutex_);
  ApagaNoTerminal();
  std::fprintf(saida_, "%s\n", linha.c_str());
  std::fflush(saida_);
}

}  // namespace tavo
