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
Funcao* Entrada(Programa& p, const char* arquivo, const char* nome) {
  const std::filesystem::path biblioteca =
      p.Fso.CaminhoHost(TiraBarraFinal(p.pastaPrograma) + "\\" + arquivo);
  return reinterpret_cast<Funcao*>(CarregadorDoKit().PontoDeEntrada(biblioteca, nome));
}

}  // namespace

void InicializaZip(Programa& p, ObjetoGenerico& frmAtualizaTavo, ObjetoGenerico& txtZip) {
  const bool ok = ExecutaComDesvio(p.Err, [&] {
    Entrada<decltype(addZIP_Initialise)>(p, kBibliotecaZip, "addZIP_Initialise")();
    Entrada<decltype(addUNZIP_Initialise)>(p, kBibliotecaUnzip, "addUNZIP_Initialise")();

    const int32_t janela = LeIdentificadorJanela(frmAtualizaTavo, "hWnd");
    Entrada<decltype(addZIP_SetParentWindowHandle)>(p, kBibliotecaZip,
                                                    "addZIP_SetParentWindowHandle")(janela);
    Entrada<decltype(addUNZIP_SetParentWindowHandle)>(p, kBibliotecaUnzip,
                                                      "addUNZIP_SetParentWindowHandle")(janela);

    const int32_t caixa = LeIdentificadorJanela(txtZip, "Hwnd");
    Entrada<decltype(addZIP_SetWindowHandle)>(p, kBibliotecaZip, "addZIP_SetWindowHandle")(caixa);
    Entrada<decltype(addUNZIP_SetWindowHandle)>(p, kBibliotecaUnzip,
                                                "addUNZIP_SetWindowHandle")(caixa);
  });
  if (!ok) p.janela.MsgBox("Erro inicializando bibliotecas ZIP", estilo::Critico);
}

void CompactaArquivo(Programa& p, const std::string& arquivoZip,
                     const std::string& arquivoIncluido) {
  Entrada<decltype(addZIP_SetCompressionLevel)>(p, kBibliotecaZip, "addZIP_SetCompressionLevel")(3);
  // The kit is a host library: it is given the host paths the Windows
  // paths stand for.
  const std::string incluido = p.Fso.CaminhoHost(arquivoIncluido).string();
  Entrada<decltype(addZIP_Include)>(p, kBibliotecaZip, "addZIP_Include")(incluido.c_str());
  const std::string arquivo = p.Fso.CaminhoHost(arquivoZip).string();
  Entrada<decltype(addZIP_ArchiveName)>(p, kBibliotecaZip, "addZIP_ArchiveName")(arquivo.c_str());
  const int16_t resultado = Entrada<decltype(addZIP)>(p, kBibliotecaZip, "addZIP")();
  if (resultado != kit::kZipOk) LevantaFalhaAddZip(resultado, arquivoZip, arquivoIncluido);
}

}  // namespace tavo
