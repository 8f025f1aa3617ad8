/*
 * Splits a version line at its dots and builds the script's name and path from the first two
 * pieces. Building a path checks nothing: a caller that needs the guarantee must ask Seguro
 * itself.
 */
#include "dbupdate/script_da_versao.h"

#include <vector>

#include "dbupdate/nome_seguro.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {

ScriptDaVersao ScriptDaVersao::DaLinha(const std::string& linha) {
  ScriptDaVersao script;
  script.LeDaLinha(linha);
  return script;
}

void ScriptDaVersao::LeDaLinha(const std::string& linha) {
  const std::vector<std::string> componentes = Split(linha, '.');
  c0 = Componente(componentes, 0);
  // Later components are ignored: "2005.12.x" names "2005.12.txt".
  c1 = Componente(componentes, 1);
}

std::string ScriptDaVersao::Nome() const {
  return c0 + "." + c1 + ".txt";
}

std::string ScriptDaVersao::Caminho(const std::string& pastaPrograma) const {
  return TiraBarraFinal(pastaPrograma) + "\\" + Nome();
}

bool ScriptDaVersao::Seguro() const {
  return NomeSeguroParaArquivo(c0) && NomeSeguroParaArquivo(c1);
}

}  // namespace tavo
