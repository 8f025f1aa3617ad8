#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "deploy/plano_copia.h"
#include "nucleo/interface_janela.h"
#include "platform/sistema_arquivos.h"

namespace tavo {

// How far the copy has come: `feitos` of the `total` files it copies
// (total counts those before a failure the walk met). Called on the
// window's thread, with the progress texts, and once more at the end.
using AndamentoCopia = std::function<void(size_t feitos, size_t total)>;

// Copies the tree below `pasta` (the package folder, or a folder below it)
// into the web root "c:\inetpub\wwwroot\": each sub-folder's target is
// made when missing, then its own sub-folders are walked, then its files
// are copied over their targets. Files lying directly in `pasta` are not
// copied, and nothing is ever deleted. One progress line per folder and
// per file goes into `caixa`, in that order; the first failure ends the
// whole copy and goes unchanged to the caller; what was done before it
// stays.
//
// The tree is walked first (PlanejaCopia); the folders are then made in
// order on this thread while the files are copied on several
// (fso.IniciaLote()). The progress texts follow the files actually
// copied: each batch of them goes into `caixa` at most every 50 ms or so,
// followed by one yield, and none after a failure's own text. A file is
// put in place only once its contents are on disk, and when CopiaPasta
// returns every copied file and every folder it made or wrote into is on
// disk: a power cut afterwards loses nothing of it.
//
// On a failure, the files before the failing step are in place, the
// failing file keeps its old contents (and attributes), and nothing after
// it is changed: a folder made ahead for later steps is taken away again.
// When putting a written file in place fails (a rename refused), the texts
// of a few later files may already have been shown.
//
// Relative paths are measured from the package folder, which is `pastaPrograma`
// (Windows form). A symbolic link inside the package is followed only
// while it stays inside the package folder and does not lead the walk back
// into a folder it is already in; any other link fails.
void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                const Pasta& pasta, CaixaTexto& caixa, const AndamentoCopia& andamento = {});

// The same copy of a plan made beforehand by PlanejaCopia.
void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const PlanoCopia& plano,
                CaixaTexto& caixa, const AndamentoCopia& andamento = {});

}  // namespace tavo
