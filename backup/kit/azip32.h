#pragma once

// The compression library's entry points, exported under these names with C
// linkage. Texts are NUL-terminated host paths; window handles are 32-bit
// integers. Every entry point but the initialise call returns a result,
// 0 for success.

#include <cstdint>

#define TAVO_KIT_EXPORTA __attribute__((visibility("default")))

extern "C" {

// Brings the library back to its first state: level 6, nothing to include,
// no archive name, no window handles.
TAVO_KIT_EXPORTA void addZIP_Initialise(void);

// The library never shows a window of its own; the handles are kept only.
TAVO_KIT_EXPORTA int16_t addZIP_SetParentWindowHandle(int32_t janela);
TAVO_KIT_EXPORTA int16_t addZIP_SetWindowHandle(int32_t janela);

// Deflate levels 0 to 9; values outside are brought to the nearest one.
TAVO_KIT_EXPORTA int16_t addZIP_SetCompressionLevel(int16_t nivel);

// The one file the next archive holds; a later call replaces it.
TAVO_KIT_EXPORTA int16_t addZIP_Include(const char* arquivo);

// Where the next archive is written.
TAVO_KIT_EXPORTA int16_t addZIP_ArchiveName(const char* arquivo);

// Writes the archive: a standard zip holding the included file under its
// own name, deflated (chunks that do not compress as stored blocks of the
// same stream). The archive is written to a temporary file in its folder,
// one without a name where the file system allows, flushed to disk, read
// back and checked, and only then put in place; an entry already at that
// name is renamed aside, never replaced. On a failure, or when the process
// is killed meanwhile, no partial archive is left at any name (a named
// temporary file of a killed run goes at the next run) and an earlier
// archive stays as it was. The file to include and the archive name are
// used up by the call.
TAVO_KIT_EXPORTA int16_t addZIP(void);

}  // extern "C"

namespace tavo::kit {

// Results of addZIP.
inline constexpr int16_t kZipOk = 0;
inline constexpr int16_t kZipSemPedido = 1;           // no file to include or no archive name
inline constexpr int16_t kZipOrigemAusente = 2;       // the file to include does not exist
inline constexpr int16_t kZipOrigemIlegivel = 3;      // it is a folder or cannot be read
inline constexpr int16_t kZipPastaAusente = 4;        // the archive's folder does not exist
inline constexpr int16_t kZipGravacaoImpossivel = 5;  // the archive cannot be written there
inline constexpr int16_t kZipDiscoCheio = 6;
inline constexpr int16_t kZipNaoConfere = 7;   // what was read back differs from what was written
inline constexpr int16_t kZipErroInterno = 8;  // memory, threads or the deflate engine

}  // namespace tavo::kit
