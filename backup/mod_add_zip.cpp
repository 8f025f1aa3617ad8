/*
 * Calls the compression kit through entry points looked up by name at run time, with one helper
 * turning a library and a name into a typed function pointer. Preparation and archiving treat
 * failure differently: the first absorbs it and shows a message, the second lets it reach the
 * caller. Archiving is a sequence of separate calls, because addZIP takes no arguments: level,
 * input file and archive name must all have been handed over before it runs.
 */
#include "backup/mod_add_zip.h"

#include <cstdint>
#include <filesystem>

#include "backup/biblioteca_kit.h"
#include "backup/falha_addzip.h"
#include "backup/identificador_janela.h"
#include "backup/kit/aunzip32.h"
#include "backup/kit/azip32.h"
#include "platform/modos_falha.h"
#include "platform/tira_barra_final.h"

namespace tavo {

namespace {

// The name of each entry point the update calls; EntradasDoKit lists the
// same names, so that the check probes exactly what the run calls.
constexpr const char* kZipInitialise = "addZIP_Initialise";
constexpr const char* kZipSetParentWindowHandle = "addZIP_SetParentWindowHandle";
constexpr const char* kZipSetWindowHandle = "addZIP_SetWindowHandle";
constexpr const char* kZipSetCompressionLevel = "addZIP_SetCompressionLevel";
constexpr const char* kZipInclude = "addZIP_Include";
constexpr const char* kZipArchiveName = "addZIP_ArchiveName";
constexpr const char* kZip = "addZIP";
constexpr const char* kUnzipInitialise = "addUNZIP_Initialise";
constexpr const char* kUnzipSetParentWindowHandle = "addUNZIP_SetParentWindowHandle";
constexpr const char* kUnzipSetWindowHandle = "addUNZIP_SetWindowHandle";

// The entry point `nome` of the kit library `arquivo`, of the C type
// `Funcao`, looked up in the program folder each time it is called.
template <class Funcao>
Funcao* Entrada(SistemaArquivos& fso, const std::string& pastaPrograma, const char* arquivo,
                const char* nome) {
  // The path is joined in Windows form and only then translated, because `pastaPrograma` is a
  // Windows path: C:\X becomes C:\X\libazip32.so, then its host path.
  const std::filesystem::path biblioteca =
      fso.CaminhoHost(TiraBarraFinal(pastaPrograma) + "\\" + arquivo);
  // The cast is unchecked: a `Funcao` that does not belong to `nome` would still compile and make
  // the call undefined. Callers therefore take the type by decltype from the function of the same
  // name.
  return reinterpret_cast<Funcao*>(CarregadorDoKit().PontoDeEntrada(biblioteca, nome));
}

}  // namespace

const std::vector<EntradasDaBiblioteca>& EntradasDoKit() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. An entry point newly called below must be added here too, or the check would not probe
  // it.
  static const std::vector<EntradasDaBiblioteca> kEntradas = {
      {kBibliotecaZip,
       true,
       {kZipInitialise, kZipSetParentWindowHandle, kZipSetWindowHandle, kZipSetCompressionLevel,
        kZipInclude, kZipArchiveName, kZip}},
      {kBibliotecaUnzip,
       false,
       {kUnzipInitialise, kUnzipSetParentWindowHandle, kUnzipSetWindowHandle}},
  };
  return kEntradas;
}

void InicializaZip(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                   ErroAtual& erro, ObjetoGenerico& frmAtualizaTavo, ObjetoGenerico& txtZip) {
  const bool ok = ExecutaComDesvio(erro, [&] {
    Entrada<decltype(addZIP_Initialise)>(fso, pastaPrograma, kBibliotecaZip, kZipInitialise)();
    // If this call fails, the archiving library is already initialised but receives neither window
    // handle, since both are set further down.
    Entrada<decltype(addUNZIP_Initialise)>(fso, pastaPrograma, kBibliotecaUnzip,
                                           kUnzipInitialise)();

    const int32_t hWnd = LeIdentificadorJanela(frmAtualizaTavo, "hWnd");
    Entrada<decltype(addZIP_SetParentWindowHandle)>(fso, pastaPrograma, kBibliotecaZip,
                                                    kZipSetParentWindowHandle)(hWnd);
    Entrada<decltype(addUNZIP_SetParentWindowHandle)>(fso, pastaPrograma, kBibliotecaUnzip,
                                                      kUnzipSetParentWindowHandle)(hWnd);

    const int32_t caixa = LeIdentificadorJanela(txtZip, "Hwnd");
    Entrada<decltype(addZIP_SetWindowHandle)>(fso, pastaPrograma, kBibliotecaZip,
                                              kZipSetWindowHandle)(caixa);
    Entrada<decltype(addUNZIP_SetWindowHandle)>(fso, pastaPrograma, kBibliotecaUnzip,
                                                kUnzipSetWindowHandle)(caixa);
  });
  if (!ok) janela.MsgBox("Erro inicializando bibliotecas ZIP", EstiloCaixa::Critico);
}

void CompactaArquivo(SistemaArquivos& fso, const std::string& pastaPrograma,
                     const std::string& arquivoZip, const std::string& arquivoIncluido) {
  Entrada<decltype(addZIP_SetCompressionLevel)>(fso, pastaPrograma, kBibliotecaZip,
                                                kZipSetCompressionLevel)(3);
  // The kit is a host library: it is given the host paths the Windows
  // paths stand for.
  const std::string incluido = fso.CaminhoHost(arquivoIncluido).string();
  // `incluido` and `arquivo` are named locals so that the pointers given to the kit remain valid
  // until addZIP has returned, even if it keeps them without copying.
  Entrada<decltype(addZIP_Include)>(fso, pastaPrograma, kBibliotecaZip,
                                    kZipInclude)(incluido.c_str());
  const std::string arquivo = fso.CaminhoHost(arquivoZip).string();
  Entrada<decltype(addZIP_ArchiveName)>(fso, pastaPrograma, kBibliotecaZip,
                                        kZipArchiveName)(arquivo.c_str());
  const int16_t resultado = Entrada<decltype(addZIP)>(fso, pastaPrograma, kBibliotecaZip, kZip)();
  // The failure is raised with the Windows paths the caller passed, not the host paths given to
  // the kit.
  if (resultado != kit::kZipOk) LevantaFalhaAddZip(resultado, arquivoZip, arquivoIncluido);
}

}  // namespace tavo
