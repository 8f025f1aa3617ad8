#pragma once

// The decompression library's entry points, exported under these names with
// C linkage. The program only initialises it and hands it window handles.

#include <cstdint>

#define TAVO_KIT_EXPORTA __attribute__((visibility("default")))

extern "C" {

TAVO_KIT_EXPORTA void addUNZIP_Initialise(void);
TAVO_KIT_EXPORTA int16_t addUNZIP_SetParentWindowHandle(int32_t janela);
TAVO_KIT_EXPORTA int16_t addUNZIP_SetWindowHandle(int32_t janela);

}  // extern "C"
