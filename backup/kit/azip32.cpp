/*
 * Keeps one archive request for the whole process behind a C interface. The setters fill it in, in
 * any order, and addZIP copies it out, clears both names and passes the copy to EscreveArquivoZip.
 * Initialising resets everything, so it has to come before the setters, not between them and
 * addZIP.
 */
#include "backup/kit/azip32.h"

#include <mutex>
#include <string>

#include "backup/kit/arquivo_zip.h"

namespace {

constexpr int kNivelInicial = 6;

// What the calls before addZIP set up. The program calls from one thread;
// the lock only keeps two callers from mixing their requests.
struct Estado {
  std::mutex mutex;
  int nivel = kNivelInicial;
  std::string incluido;
  std::string arquivo;
  int32_t janelaPai = 0;
  int32_t janela = 0;
};

Estado& estado() {
  static Estado e;
  return e;
}

// `destino` is a field of the shared Estado: callers only form the reference, and the write
// happens here under the lock. A null or empty text is refused and the earlier value stays.
int16_t GuardaTexto(std::string& destino, const char* texto) {
  if (!texto || !*texto) return tavo::kit::kZipSemPedido;
  Estado& e = estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  // Running out of memory becomes a result code, as no exception may escape through the C entry
  // points.
  try {
    destino = texto;
  } catch (...) {
    return tavo::kit::kZipErroInterno;
  }
  return tavo::kit::kZipOk;
}

}  // namespace

extern "C" {

void addZIP_Initialise(void) {
  Estado& e = estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  e.nivel = kNivelInicial;
  e.incluido.clear();
  e.arquivo.clear();
  e.janelaPai = 0;
  e.janela = 0;
}

int16_t addZIP_SetParentWindowHandle(int32_t janela) {
  Estado& e = estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  e.janelaPai = janela;
  return tavo::kit::kZipOk;
}

int16_t addZIP_SetWindowHandle(int32_t janela) {
  Estado& e = estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  e.janela = janela;
  return tavo::kit::kZipOk;
}

int16_t addZIP_SetCompressionLevel(int16_t nivel) {
  Estado& e = estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  // Clamped, not refused: -3 is kept as 0 and 12 as 9.
  e.nivel = nivel < 0 ? 0 : nivel > 9 ? 9 : nivel;
  return tavo::kit::kZipOk;
}

int16_t addZIP_Include(const char* arquivo) {
  return GuardaTexto(estado().incluido, arquivo);
}

int16_t addZIP_ArchiveName(const char* arquivo) {
  return GuardaTexto(estado().arquivo, arquivo);
}

int16_t addZIP(void) {
  tavo::kit::PedidoZip pedido;
  {
    Estado& e = estado();
    std::lock_guard<std::mutex> trava(e.mutex);
    const bool completo = !e.incluido.empty() && !e.arquivo.empty();
    try {
      if (completo) {
        pedido.origem = e.incluido;
        pedido.destino = e.arquivo;
        pedido.nivel = e.nivel;
      }
    } catch (...) {
      return tavo::kit::kZipErroInterno;
    }
    // Cleared for an incomplete request too, so both names must be given again after
    // kZipSemPedido. The level stays for the next archive.
    e.incluido.clear();
    e.arquivo.clear();
    if (!completo) return tavo::kit::kZipSemPedido;
  }
  // Runs on the private copy with the lock already released, so a long compression does not block
  // the other entry points.
  return tavo::kit::EscreveArquivoZip(pedido);
}

}  // extern "C"
