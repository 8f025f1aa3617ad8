#pragma once

#include <string>
#include <vector>

#include "nucleo/interface_janela.h"
#include "platform/erro_atual.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// The kit's two libraries, as found in the program folder.
inline constexpr const char* kBibliotecaZip = "libazip32.so";
inline constexpr const char* kBibliotecaUnzip = "libaunzip32.so";

// The entry points the update calls in one kit library. Without the
// archiving library (`indispensavel`) the backup cannot be made; without
// the other the update only warns at its start and goes on.
struct EntradasDaBiblioteca {
  const char* arquivo;
  bool indispensavel;
  std::vector<const char*> entradas;
};
// Both libraries' entry points: every name InicializaZip and
// CompactaArquivo look up, and no other.
const std::vector<EntradasDaBiblioteca>& EntradasDoKit();

// modAddZip: the binding to the compression kit, libazip32.so and
// libaunzip32.so in the program folder `pastaPrograma` (Windows form). Each entry point is found by
// name in its file at its first call, so a missing file or entry point fails at that call.

// Initialises both libraries and hands them the window's handle ("hWnd")
// and the handle of the hidden text box `txtZip` ("Hwnd"). Any failure
// skips the calls after it, becomes the current error `erro` (cleared on
// entry), shows "Erro inicializando bibliotecas ZIP" with the error icon,
// and returns normally.
void InicializaZip(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                   ErroAtual& erro, ObjetoGenerico& frmAtualizaTavo, ObjetoGenerico& txtZip);

// Writes the archive `arquivoZip` holding the one file `arquivoIncluido`,
// both Windows paths, at compression level 3. Every failure goes to the
// caller, a result other than 0 from addZIP among them: the update must not
// go on without its backup.
void CompactaArquivo(SistemaArquivos& fso, const std::string& pastaPrograma,
                     const std::string& arquivoZip, const std::string& arquivoIncluido);

}  // namespace tavo
