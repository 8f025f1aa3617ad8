// A stand-in for one of the compression kit's libraries: every entry point
// appends its name and arguments as one line to the file named by
// TAVO_GRAVADOR_KIT. addZIP returns the number in TAVO_GRAVADOR_ADDZIP
// (0 when unset). Built once per library, and once without
// addZIP_SetWindowHandle.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backup/kit/aunzip32.h"
#include "backup/kit/azip32.h"

namespace {

void Grava(const std::string& linha) {
  const char* arquivo = std::getenv("TAVO_GRAVADOR_KIT");
  if (!arquivo) return;
  if (FILE* f = std::fopen(arquivo, "a")) {
    std::fprintf(f, "%s\n", linha.c_str());
    std::fclose(f);
  }
}

std::string Chamada(const char* nome, const std::string& argumento) {
  return std::string(nome) + "(" + argumento + ")";
}

}  // namespace

extern "C" {

#ifdef GRAVADOR_AZIP32
void addZIP_Initialise(void) {
  Grava("addZIP_Initialise");
}
int16_t addZIP_SetParentWindowHandle(int32_t janela) {
  Grava(Chamada("addZIP_SetParentWindowHandle", std::to_string(janela)));
  return 0;
}
#ifndef GRAVADOR_SEM_SETWINDOWHANDLE
int16_t addZIP_SetWindowHandle(int32_t janela) {
  Grava(Chamada("addZIP_SetWindowHandle", std::to_string(janela)));
  return 0;
}
#endif
int16_t addZIP_SetCompressionLevel(int16_t nivel) {
  Grava(Chamada("addZIP_SetCompressionLevel", std::to_string(nivel)));
  return 0;
}
int16_t addZIP_Include(const char* arquivo) {
  Grava(Chamada("addZIP_Include", arquivo));
  return 0;
}
int16_t addZIP_ArchiveName(const char* arquivo) {
  Grava(Chamada("addZIP_ArchiveName", arquivo));
  return 0;
}
int16_t addZIP(void) {
  Grava("addZIP");
  const char* resultado = std::getenv("TAVO_GRAVADOR_ADDZIP");
  return static_cast<int16_t>(resultado ? std::atoi(resultado) : 0);
}
#endif

#ifdef GRAVADOR_AUNZIP32
void addUNZIP_Initialise(void) {
  Grava("addUNZIP_Initialise");
}
int16_t addUNZIP_SetParentWindowHandle(int32_t janela) {
  Grava(Chamada("addUNZIP_SetParentWindowHandle", std::to_string(janela)));
  return 0;
}
int16_t addUNZIP_SetWindowHandle(int32_t janela) {
  Grava(Chamada("addUNZIP_SetWindowHandle", std::to_string(janela)));
  return 0;
}
#endif

}  // extern "C"
