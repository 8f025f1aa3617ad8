#pragma once

// The paths built into the program, as the web application lays itself out
// on the school's server.

namespace tavo {

inline constexpr const char* kRaizWeb = "c:\\inetpub\\wwwroot\\";
inline constexpr const char* kCaminhoBanco = "c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb";
inline constexpr const char* kPastaBackup = "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao";
// When the package runs from here, what it has used is removed afterwards.
inline constexpr const char* kPastaTemporaria = "c:\\temp_atualiza_tavo";
inline constexpr const char* kArquivoControle = "controle_versao.txt";
inline constexpr const char* kPastaArquivosAtualizados = "Arquivos_Atualizados";

}  // namespace tavo
