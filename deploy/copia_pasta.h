#pragma once

#include <string>

#include "nucleo/andamento.h"
#include "nucleo/interface_janela.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// Copies the tree below `pasta` (the package folder, or a folder below it)
// into the web root "c:\inetpub\wwwroot\": each sub-folder's target is
// made when missing, then its own sub-folders are walked, then its files
// are copied over their targets. Files lying directly in `pasta` are not
// copied, and nothing is ever deleted. One progress line per folder and
// per file goes into `caixa`; the window gets a yield after each subtree
// and after each file. The first failure ends the whole walk and goes
// unchanged to the caller; what was done before it stays.
//
// Relative paths are measured from the package folder, which is `pastaPrograma`
// (Windows form). A symbolic link inside the package is followed only
// while it stays inside the package folder and does not lead the walk back
// into a folder it is already in; any other link fails.
//
// How many files are copied goes to `andamento` after each file
// (Arquivos(feitos, total), total 0 while the count of the whole tree is
// not known), from any thread the copy works on.
void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                const Pasta& pasta, CaixaTexto& caixa, Andamento& andamento = AndamentoNulo());

}  // namespace tavo
