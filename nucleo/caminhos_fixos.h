#pragma once

// The paths built into the program, as the web application lays itself out
// on the school's server.

namespace tavo {

inline constexpr const char* kRaizWeb = "c:\\inetpub\\wwwroot\\";
inline constexpr const char* kCaminhoBanco = "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb";
namespace detalhe {
constexpr const char* DepoisDaUltimaBarra(const char* caminho) {
  const char* nome = caminho;
  for (; *caminho != '\0'; ++caminho)
    if (*caminho == '\\') nome = caminho + 1;
  return nome;
}
}  // namespace detalhe
// The database's file name alone, as kCaminhoBanco ends; the restore and the
// private copy name their files after it.
inline constexpr const char* kNomeArquivoBanco = detalhe::DepoisDaUltimaBarra(kCaminhoBanco);
inline constexpr const char* kPastaBackup = "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao";
// When the package runs from here, what it has used is removed afterwards.
inline constexpr const char* kPastaTemporaria = "c:\\temp_atualiza_tavo";
inline constexpr const char* kArquivoControle = "controle_versao.txt";
inline constexpr const char* kPastaArquivosAtualizados = "Arquivos_Atualizados";

}  // namespace tavo
