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

constexpr const char* kBibliotecaZip = "libazip32.so";
constexpr const char* kBibliotecaUnzip = "libaunzip32.so";

// The entry point `nome` of the kit library `arquivo`, of the C type
// `Funcao`, looked up in the program folder each time it is called.
template <class Funcao>
Funcao* Entrada(SistemaArquivos& fso, const std::string& pastaPrograma, const char* arquivo,
                const char* nome) {
  const std::filesystem::path biblioteca =
      fso.CaminhoHost(TiraBarraFinal(pastaPrograma) + "\\" + arquivo);
  return reinterpret_cast<Funcao*>(CarregadorDoKit().PontoDeEntrada(biblioteca, nome));
}

}  // namespace

void InicializaZip(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                   ErroAtual& erro, ObjetoGenerico& frmAtualizaTavo, ObjetoGenerico& txtZip) {
  const bool ok = ExecutaComDesvio(erro, [&] {
    Entrada<decltype(addZIP_Initialise)>(fso, pastaPrograma, kBibliotecaZip, "addZIP_Initialise")();
    Entrada<decltype(addUNZIP_Initialise)>(fso, pastaPrograma, kBibliotecaUnzip,
                                           "addUNZIP_Initialise")();

    const int32_t hWnd = LeIdentificadorJanela(frmAtualizaTavo, "hWnd");
    Entrada<decltype(addZIP_SetParentWindowHandle)>(fso, pastaPrograma, kBibliotecaZip,
                                                    "addZIP_SetParentWindowHandle")(hWnd);
    Entrada<decltype(addUNZIP_SetParentWindowHandle)>(fso, pastaPrograma, kBibliotecaUnzip,
                                                      "addUNZIP_SetParentWindowHandle")(hWnd);

    const int32_t caixa = LeIdentificadorJanela(txtZip, "Hwnd");
    Entrada<decltype(addZIP_SetWindowHandle)>(fso, pastaPrograma, kBibliotecaZip,
                                              "addZIP_SetWindowHandle")(caixa);
    Entrada<decltype(addUNZIP_SetWindowHandle)>(fso, pastaPrograma, kBibliotecaUnzip,
                                                "addUNZIP_SetWindowHandle")(caixa);
  });
  if (!ok) janela.MsgBox("Erro inicializando bibliotecas ZIP", EstiloCaixa::Critico);
}

void CompactaArquivo(SistemaArquivos& fso, const std::string& pastaPrograma,
                     const std::string& arquivoZip, const std::string& arquivoIncluido) {
  Entrada<decltype(addZIP_SetCompressionLevel)>(fso, pastaPrograma, kBibliotecaZip,
                                                "addZIP_SetCompressionLevel")(3);
  // The kit is a host library: it is given the host paths the Windows
  // paths stand for.
  const std::string incluido = fso.CaminhoHost(arquivoIncluido).string();
  Entrada<decltype(addZIP_Include)>(fso, pastaPrograma, kBibliotecaZip,
                                    "addZIP_Include")(incluido.c_str());
  const std::string arquivo = fso.CaminhoHost(arquivoZip).string();
  Entrada<decltype(addZIP_ArchiveName)>(fso, pastaPrograma, kBibliotecaZip,
                                        "addZIP_ArchiveName")(arquivo.c_str());
  const int16_t resultado =
      Entrada<decltype(addZIP)>(fso, pastaPrograma, kBibliotecaZip, "addZIP")();
  if (resultado != kit::kZipOk) LevantaFalhaAddZip(resultado, arquivoZip, arquivoIncluido);
}

}  // namespace tavo
