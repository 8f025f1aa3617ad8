#include "deploy/copia_pasta.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "deploy/copia_arquivo.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

const std::string kMarcaPacote = "\\arquivos_atualizados\\";

// True when `caminho` is `pasta` itself or lies below it (both canonical).
bool Contem(const fs::path& pasta, const fs::path& caminho) {
  return std::mismatch(pasta.begin(), pasta.end(), caminho.begin(), caminho.end()).first ==
         pasta.end();
}

// The walk's state: the package folder's lower-case prefix that relative
// paths are cut from, and, for links, where the folders on the current
// path really are on the host.
class Caminhada {
 public:
  Caminhada(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
            CaixaTexto& caixa, Andamento& andamento)
      : fso_(fso),
        janela_(janela),
        caixa_(caixa),
        andamento_(andamento),
        pastaPrograma_(TiraBarraFinal(pastaPrograma)),
        prefixoPacote_(LCase(pastaPrograma_) + kMarcaPacote) {}

  void Percorre(const Pasta& pasta) {
    trilha_.push_back(Real(pasta.Path, nullptr));
    Nivel(pasta);
  }

 private:
  // The relative path of a folder below the package folder, lower case,
  // without separators at either end.
  std::string CaminhoRelativo(const Pasta& sub) const {
    const std::string a = LCase(TiraBarraFinal(sub.Path)) + "\\";
    return TiraBarraFinal(Replace(a, prefixoPacote_, ""));
  }

  void Nivel(const Pasta& pasta) {
    for (const Pasta& sub : fso_.SubFolders(pasta)) {
      caixa_.DefineTexto("Lendo a subpasta " + pasta.Name + "...");
      const std::string r = CaminhoRelativo(sub);
      const std::string alvo = std::string(kRaizWeb) + r;
      trilha_.push_back(sub.EhLink ? DestinoDePastaLigada(sub) : trilha_.back() / sub.Name);
      if (!fso_.FolderExists(alvo)) fso_.CreateFolder(alvo);
      Nivel(sub);
      janela_.DoEvents();
      for (const Arquivo& arq : fso_.Files(sub)) {
        caixa_.DefineTexto("Copiando o arquivo " + r + "\\" + arq.Name + "...");
        if (arq.EhLink) ConfereArquivoLigado(arq);
        const std::string destino = alvo + "\\" + arq.Name;
        if (fso_.FileExists(destino)) fso_.SetAttr(destino, 0);
        CopiaArquivo(fso_, arq.Path, alvo + "\\");
        andamento_.Arquivos(++copiados_, 0);
        janela_.DoEvents();
      }
      trilha_.pop_back();
    }
  }

  // Where a path really leads on the host, every link resolved. `link`
  // names the link being resolved, for the failure.
  fs::path Real(const std::string& caminho, const std::string* link) {
    std::error_code ec;
    fs::path real = fs::canonical(fso_.CaminhoHost(caminho), ec);
    if (ec) {
      if (link)
        Levanta(numero::CaminhoNaoEncontrado, "Caminho não encontrado: o link simbólico " + *link +
                                                  " aponta para um caminho que não existe");
      LevantaErroDoSistema(ec.value(), caminho);
    }
    return real;
  }

  const fs::path& Pacote() {
    if (pacote_.empty()) pacote_ = Real(pastaPrograma_ + "\\" + kPastaArquivosAtualizados, nullptr);
    return pacote_;
  }

  fs::path DestinoNoPacote(const std::string& link) {
    fs::path destino = Real(link, &link);
    if (!Contem(Pacote(), destino))
      Levanta(numero::PermissaoNegada, "Permissão negada: o link simbólico " + link +
                                           " aponta para fora da pasta do pacote (" +
                                           destino.string() + ")");
    return destino;
  }

  // A linked folder is walked only when it stays inside the package and
  // holds none of the folders the walk is in: walking one that does would
  // come back to this same link without end.
  fs::path DestinoDePastaLigada(const Pasta& sub) {
    fs::path destino = DestinoNoPacote(sub.Path);
    for (const fs::path& aberta : trilha_)
      if (Contem(destino, aberta))
        Levanta(numero::CaminhoNaoEncontrado,
                "Caminho não encontrado: o link simbólico " + sub.Path +
                    " leva a cópia de volta a uma pasta que o contém (" + destino.string() + ")");
    return destino;
  }

  // A linked file inside the package is copied as the file it names.
  void ConfereArquivoLigado(const Arquivo& arq) { DestinoNoPacote(arq.Path); }

  SistemaArquivos& fso_;
  ServicosJanela& janela_;
  CaixaTexto& caixa_;
  Andamento& andamento_;
  uint64_t copiados_ = 0;
  const std::string pastaPrograma_;
  const std::string prefixoPacote_;
  fs::path pacote_;
  // The host folder of each folder the walk is in, outermost first.
  std::vector<fs::path> trilha_;
};

}  // namespace

void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                const Pasta& pasta, CaixaTexto& caixa, Andamento& andamento) {
  Caminhada(fso, janela, pastaPrograma, caixa, andamento).Percorre(pasta);
}

}  // namespace tavo
