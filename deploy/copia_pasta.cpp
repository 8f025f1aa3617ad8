#include "deploy/copia_pasta.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/lote_copias.h"

namespace tavo {
namespace {

using Relogio = std::chrono::steady_clock;
constexpr auto kIntervalo = std::chrono::milliseconds(50);

// The copy's run: which steps are done, which texts are shown.
class Execucao {
 public:
  Execucao(SistemaArquivos& fso, ServicosJanela& janela, const PlanoCopia& plano, CaixaTexto& caixa,
           const AndamentoCopia& andamento)
      : fso_(fso),
        janela_(janela),
        plano_(plano),
        caixa_(caixa),
        andamento_(andamento),
        total_(plano.Arquivos()),
        ultimaVez_(Relogio::now()) {}

  void Executa() {
    const size_t n = plano_.falha ? plano_.passoDaFalha : plano_.passos.size();
    std::unique_ptr<LoteCopias> lote = fso_.IniciaLote();
    // The step that failed here, on this thread; the copies' own failures
    // come from the batch.
    size_t passoDaFalha = n;
    std::exception_ptr falha = plano_.falha;
    size_t executados = 0;
    try {
      for (; executados < n; ++executados) {
        const PlanoCopia::Passo& passo = plano_.passos[executados];
        const std::string alvo = plano_.PastaAlvo(passo);
        if (passo.tipo == PlanoCopia::Tipo::Pasta) {
          if (!fso_.FolderExists(alvo)) {
            fso_.CreateFolder(alvo);
            criadas_.emplace_back(executados, alvo);
          }
          lote->Acompanha(alvo);
        } else {
          lote->Copia(plano_.Origem(passo), alvo + "\\");
          passoDaCopia_.push_back(executados);
          if (lote->Falhou()) break;
        }
        if (Relogio::now() - ultimaVez_ >= kIntervalo) Cede(*lote, executados + 1);
      }
    } catch (const ProgramaEncerrado&) {
      throw;  // ending the program is no failure of the copy: `...` below must not take it
    } catch (...) {
      falha = std::current_exception();
      passoDaFalha = executados;
    }
    if (!falha || passoDaFalha >= n) passoDaFalha = plano_.falha ? plano_.passoDaFalha : n;

    while (lote->Feitas() < passoDaCopia_.size() && !lote->Falhou()) {
      lote->Espera(kIntervalo);
      if (Relogio::now() - ultimaVez_ >= kIntervalo) Cede(*lote, executados);
    }
    const ConclusaoLote fim = lote->Conclui([&] { janela_.DoEvents(); });
    lote.reset();
    if (fim.falha) {
      if (fim.colocadas < passoDaCopia_.size()) {
        passoDaFalha = passoDaCopia_[fim.colocadas];
        falha = fim.falha;
      } else if (!falha) {
        // The copies are in place but could not be made durable.
        falha = fim.falha;
      }
    }
    if (!falha) {
      Mostra(n);
      if (andamento_) andamento_(total_, total_);
      return;
    }
    // What this thread made ahead for later steps goes again, last first.
    for (auto it = criadas_.rbegin(); it != criadas_.rend() && it->first > passoDaFalha; ++it)
      ::rmdir(fso_.CaminhoHost(it->second).c_str());
    Mostra(passoDaFalha < plano_.passos.size() ? passoDaFalha + 1 : passoDaFalha);
    if (andamento_) andamento_(fim.colocadas, total_);
    std::rethrow_exception(falha);
  }

 private:
  // Shows the texts of the steps done, up to `executados` (those this
  // thread ran), then yields.
  void Cede(LoteCopias& lote, size_t executados) {
    const size_t feitas = lote.Feitas();
    const size_t ate = feitas < passoDaCopia_.size() ? passoDaCopia_[feitas] : executados;
    Mostra(ate);
    if (andamento_) andamento_(feitas, total_);
    janela_.DoEvents();
    ultimaVez_ = Relogio::now();
  }

  void Mostra(size_t ate) {
    for (; mostrados_ < ate; ++mostrados_)
      caixa_.DefineTexto(plano_.Texto(plano_.passos[mostrados_]));
  }

  SistemaArquivos& fso_;
  ServicosJanela& janela_;
  const PlanoCopia& plano_;
  CaixaTexto& caixa_;
  const AndamentoCopia& andamento_;
  const size_t total_;
  Relogio::time_point ultimaVez_;
  size_t mostrados_ = 0;
  // The step of each copy handed to the batch, in order.
  std::vector<size_t> passoDaCopia_;
  // The folders made here, with their steps.
  std::vector<std::pair<size_t, std::string>> criadas_;
};

}  // namespace

void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const PlanoCopia& plano,
                CaixaTexto& caixa, const AndamentoCopia& andamento) {
  Execucao(fso, janela, plano, caixa, andamento).Executa();
}

void CopiaPasta(SistemaArquivos& fso, ServicosJanela& janela, const std::string& pastaPrograma,
                const Pasta& pasta, CaixaTexto& caixa, const AndamentoCopia& andamento) {
  CopiaPasta(fso, janela, PlanejaCopia(fso, pastaPrograma, pasta), caixa, andamento);
}

}  // namespace tavo
