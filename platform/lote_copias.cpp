/*
 * Makes each copy as soon as it is handed over, on the caller's thread, and keeps only a count and
 * the first failure for the caller to ask about. SistemaArquivos::IniciaLote supplies this batch.
 */
#include "platform/lote_copias.h"

#include <utility>

#include "platform/sistema_arquivos.h"

namespace tavo {
namespace {

class EmSerie final : public LoteCopias {
 public:
  explicit EmSerie(SistemaArquivos& fso) : fso_(fso) {}

  void Acompanha(const std::string&) override {}

  void Copia(const std::string& origem, const std::string& pastaDestino) override {
    // Once a copy has failed the rest are ignored, so feitas_ stays the number made before the
    // failure.
    if (falha_) return;
    try {
      // Either separator ends the folder part: "C:\a\b.txt" gives "b.txt", and a name without one
      // is taken whole.
      const size_t barra = origem.find_last_of("\\/");
      const std::string destino =
          pastaDestino + (barra == std::string::npos ? origem : origem.substr(barra + 1));
      if (fso_.FileExists(destino)) fso_.SetAttr(destino, 0);
      fso_.CopyFile(origem, pastaDestino, SubstituiExistente::Sim);
      ++feitas_;
    } catch (...) {
      // Held rather than thrown: the caller learns of it from Falhou or from the result of
      // Conclui.
      falha_ = std::current_exception();
    }
  }

  size_t Feitas() override { return feitas_; }
  bool Falhou() override { return falha_ != nullptr; }
  void Espera(std::chrono::milliseconds) override {}
  ConclusaoLote Conclui(const std::function<void()>&) override { return {feitas_, falha_}; }

 private:
  SistemaArquivos& fso_;
  size_t feitas_ = 0;
  std::exception_ptr falha_;
};

}  // namespace

std::unique_ptr<LoteCopias> LoteCopiasEmSerie(SistemaArquivos& fso) {
  return std::make_unique<EmSerie>(fso);
}

std::unique_ptr<LoteCopias> SistemaArquivos::IniciaLote() {
  return LoteCopiasEmSerie(*this);
}

}  // namespace tavo
