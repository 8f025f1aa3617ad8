#include "backup/kit/aunzip32.h"

#include <atomic>

namespace {

// Kept only: the library shows no window and sends no notifications.
std::atomic<int32_t> janelaPai{0};
std::atomic<int32_t> janela{0};

}  // namespace

extern "C" {

void addUNZIP_Initialise(void) {
  janelaPai = 0;
  janela = 0;
}

int16_t addUNZIP_SetParentWindowHandle(int32_t identificador) {
  janelaPai = identificador;
  return 0;
}

int16_t addUNZIP_SetWindowHandle(int32_t identificador) {
  janela = identificador;
  return 0;
}

}  // extern "C"
