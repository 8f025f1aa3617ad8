#include "deploy/plano_copia.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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
  Caminhada(SistemaArquivos& fso, const std::string& pastaPrograma, PlanoCopia& plano)
      : fso_(fso),
        plano_(plano),
        pastaPrograma_(TiraBarraFinal(pastaPrograma)),
        prefixoPacote_(LCase(pastaPrograma_) + kMarcaPacote) {}

  void Percorre(const Pasta& pasta) {
    try {
      trilha_.push_back(Real(pasta.Path, nullptr));
      Nivel(pasta);
    } catch (...) {
      // The failure belongs to the step being planned, or, when none was
      // (a folder that cannot be listed), comes after the last one.
      plano_.falha = std::current_exception();
      plano_.passoDaFalha = emCurso_ ? plano_.passos.size() - 1 : plano_.passos.size();
    }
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
      const auto indice = static_cast<uint32_t>(plano_.pastas.size());
      plano_.pastas.push_back({pasta.Name, CaminhoRelativo(sub), sub.Path});
      plano_.passos.push_back({PlanoCopia::Tipo::Pasta, indice, {}});
      emCurso_ = true;
      trilha_.push_back(sub.EhLink ? DestinoDePastaLigada(sub) : trilha_.back() / sub.Name);
      emCurso_ = false;
      Nivel(sub);
      for (const Arquivo& arq : fso_.Files(sub)) {
        plano_.passos.push_back({PlanoCopia::Tipo::Arquivo, indice, arq.Name});
        emCurso_ = true;
        if (arq.EhLink) ConfereArquivoLigado(arq);
        emCurso_ = false;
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
  PlanoCopia& plano_;
  const std::string pastaPrograma_;
  const std::string prefixoPacote_;
  fs::path pacote_;
  // The host folder of each folder the walk is in, outermost first.
  std::vector<fs::path> trilha_;
  // Whether the last step is still being checked.
  bool emCurso_ = false;
};

}  // namespace

std::string PlanoCopia::Texto(const Passo& passo) const {
  const Pasta& p = pastas[passo.pasta];
  if (passo.tipo == Tipo::Pasta) return "Lendo a subpasta " + p.nomeDoPai + "...";
  return "Copiando o arquivo " + p.relativo + "\\" + passo.nome + "...";
}

std::string PlanoCopia::PastaAlvo(const Passo& passo) const {
  return std::string(kRaizWeb) + pastas[passo.pasta].relativo;
}

std::string PlanoCopia::Origem(const Passo& passo) const {
  return pastas[passo.pasta].origem + "\\" + passo.nome;
}

std::string PlanoCopia::ArquivoAlvo(const Passo& passo) const {
  return PastaAlvo(passo) + "\\" + passo.nome;
}

size_t PlanoCopia::Arquivos() const {
  const size_t ate = falha ? std::min(passoDaFalha, passos.size()) : passos.size();
  return static_cast<size_t>(std::count_if(passos.begin(), passos.begin() + static_cast<long>(ate),
                                           [](const Passo& p) { return p.tipo == Tipo::Arquivo; }));
}

PlanoCopia PlanejaCopia(SistemaArquivos& fso, const std::string& pastaPrograma,
                        const Pasta& pasta) {
  PlanoCopia plano;
  Caminhada(fso, pastaPrograma, plano).Percorre(pasta);
  // Held through the whole copy: without the room its growth left, up to
  // a few megabytes on a tree of a hundred thousand files.
  plano.passos.shrink_to_fit();
  plano.pastas.shrink_to_fit();
  return plano;
}

}  // namespace tavo
