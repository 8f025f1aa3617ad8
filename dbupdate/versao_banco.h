#pragma once

#include <string>

#include "nucleo/conexao_compartilhada.h"
#include "platform/banco.h"
#include "platform/erro_atual.h"
#include "platform/relogio.h"

namespace tavo {

// The installed version label, from the first row of versao_tavo:
// "2005.0.0" when the table holds no row; a value of exactly 4 characters
// (blanks around it removed) gets ".0.x". Opens and closes the shared
// connection on `caminhoBanco` itself (which clears `erro`, the caller's
// current error); failures go to the caller.
std::string LeVersaoBanco(ConexaoCompartilhada& banco, const std::string& caminhoBanco,
                          ErroAtual& erro);

// Records the version line `linha` over the installed label `instalada`
// when component 1 of the line is the greater (both read as 16-bit whole
// numbers): every row of versao_tavo gets the new label (year and number of
// the line, third component of the installed label), the user "sistema"
// and the moment, read from `relogio`. Opens and closes the shared
// connection on `caminhoBanco` itself (which clears `erro`); failures go to
// the caller.
void GravaVersao(ConexaoCompartilhada& banco, const Relogio& relogio,
                 const std::string& caminhoBanco, ErroAtual& erro, const std::string& instalada,
                 const std::string& linha);

// The same two, on a connection the caller opened and closes, so that a
// version's record can go into the transaction its script ran in.
std::string LeVersaoNaConexao(ProvedorBanco& provedor, ConexaoBanco& conexao);
void GravaVersaoNaConexao(ConexaoBanco& conexao, const Relogio& relogio,
                          const std::string& instalada, const std::string& linha);

}  // namespace tavo
