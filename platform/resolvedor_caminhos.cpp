#include "platform/resolvedor_caminhos.h"

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

namespace tavo {

// One lookup of a path, component by component.
class ResolvedorCaminhos::Busca {
 public:
  Busca(ResolvedorCaminhos& resolvedor, const CaminhoWindows& caminho)
      : listagens_(resolvedor.listagens_),
        pastasOutraCaixa_(resolvedor.pastasOutraCaixa_),
        c_(caminho),
        n_(caminho.partes.size()) {
    // The path with every name as written: when it exists, exact matches
    // win all the way down and one call settles it.
    inteiro_ = c_.pastaUnidade;
    fins_.reserve(n_);
    for (const auto& parte : c_.partes) {
      inteiro_ = JuntaHost(inteiro_, parte);
      fins_.push_back(inteiro_.size());
    }
  }

  Localizado Executa() {
    if (n_ == 0) return Olha(c_.pastaUnidade);
    if (n_ >= 2)
      if (auto l = PelaPastaJaAchada()) return std::move(*l);
    if (auto l = PelaListagem()) return std::move(*l);
    struct stat estado;
    if (::lstat(inteiro_.c_str(), &estado) == 0) return Presente(inteiro_, estado);

    // The deepest folder that exists as written; usually the parent.
    size_t k = n_ - 1;  // components it covers
    for (;; --k) {
      if (::stat(Escrito(k).c_str(), &estado) == 0) {
        if (!S_ISDIR(estado.st_mode)) return Ausente(inteiro_);
        break;
      }
      if (k == 0) return Ausente(inteiro_);
    }
    return Caminha(k, estado);
  }

 private:
  // The first `k` components as written, on the host.
  std::string Escrito(size_t k) const {
    return k == 0 ? c_.pastaUnidade : inteiro_.substr(0, fins_[k - 1]);
  }

  // `atual` followed by the components from `de` on, with their spelling.
  std::string ComResto(std::string atual, size_t de) const {
    for (size_t j = de; j < n_; ++j) atual = JuntaHost(atual, c_.partes[j]);
    return atual;
  }

  Localizado Ausente(std::string host) {
    r_.host = std::move(host);
    r_.existe = false;
    return std::move(r_);
  }
  Localizado Presente(std::string host, const struct stat& e) {
    r_.host = std::move(host);
    r_.existe = true;
    r_.estado = e;
    return std::move(r_);
  }
  Localizado Olha(std::string host) {
    struct stat e;
    if (::lstat(host.c_str(), &e) != 0) return Ausente(std::move(host));
    return Presente(std::move(host), e);
  }
  void VePasta(const struct stat& e) {
    r_.pastaVista = true;
    r_.estadoPasta = e;
  }

  // A folder found before through names in another case: when the folders
  // that decided it have not changed, the exact path cannot exist either.
  std::optional<Localizado> PelaPastaJaAchada() {
    const std::string escritoPai = Escrito(n_ - 1);
    auto pai = pastasOutraCaixa_.Procura(escritoPai);
    if (!pai) return std::nullopt;
    const std::string& ultimo = c_.partes.back();
    std::string exato = JuntaHost(*pai, ultimo);
    struct stat e;
    if (::lstat(exato.c_str(), &e) == 0) return Presente(std::move(exato), e);
    if (::stat(pai->c_str(), &e) != 0 || !S_ISDIR(e.st_mode)) {
      pastasOutraCaixa_.Esquece(escritoPai);
      return std::nullopt;
    }
    VePasta(e);
    auto achado = listagens_.Procura(*pai, e, ultimo);
    if (!achado) return Ausente(std::move(exato));
    return Olha(JuntaHost(*pai, *achado));
  }

  // A name that the kept listing of its folder (as written) lacks in every
  // case is most likely new: one look at the folder settles it, where
  // looking for the name first would cost two. A name the listing has is
  // looked for directly.
  std::optional<Localizado> PelaListagem() {
    const std::string pai = Escrito(n_ - 1);
    struct stat e;
    if (!listagens_.Falta(pai, c_.partes.back()) || ::stat(pai.c_str(), &e) != 0 ||
        !S_ISDIR(e.st_mode) || !listagens_.Confiavel(pai, e))
      return std::nullopt;
    VePasta(e);
    return Ausente(inteiro_);
  }

  // From the folder of the first `k` components (state `estado`), where
  // component k has no exact match, each component is looked up.
  Localizado Caminha(size_t k, struct stat estado) {
    std::string atual = Escrito(k);
    std::vector<PastasOutraCaixa::Escolha> escolhas;
    // Remembered only when every listing that decided it is trusted:
    // otherwise a change within the same tick could go unseen.
    bool lembravel = true;
    for (size_t j = k; j + 1 < n_; ++j) {
      const std::string& parte = c_.partes[j];
      if (j > k) {
        std::string exato = JuntaHost(atual, parte);
        struct stat e;
        if (::stat(exato.c_str(), &e) == 0) {
          if (!S_ISDIR(e.st_mode)) return Ausente(ComResto(std::move(exato), j + 1));
          atual = std::move(exato);
          estado = e;
          continue;
        }
      }
      auto achado = listagens_.Procura(atual, estado, parte);
      if (!achado) return Ausente(ComResto(std::move(atual), j));
      if (*achado != parte) {
        lembravel = lembravel && listagens_.Confiavel(atual, estado);
        escolhas.push_back({atual, estado.st_dev, estado.st_ino, estado.st_mtim});
      }
      atual = JuntaHost(atual, *achado);
      if (::stat(atual.c_str(), &estado) != 0 || !S_ISDIR(estado.st_mode))
        return Ausente(ComResto(std::move(atual), j + 1));
    }

    // The last component, in the folder `atual`.
    const std::string& ultimo = c_.partes.back();
    if (lembravel && !escolhas.empty())
      pastasOutraCaixa_.Guarda(Escrito(n_ - 1), atual, std::move(escolhas));
    if (n_ - 1 > k) {
      std::string exato = JuntaHost(atual, ultimo);
      struct stat e;
      if (::lstat(exato.c_str(), &e) == 0) return Presente(std::move(exato), e);
    }
    VePasta(estado);
    auto achado = listagens_.Procura(atual, estado, ultimo);
    if (!achado) return Ausente(JuntaHost(atual, ultimo));
    return Olha(JuntaHost(atual, *achado));
  }

  ListagensPastas& listagens_;
  PastasOutraCaixa& pastasOutraCaixa_;
  const CaminhoWindows& c_;
  const size_t n_;
  std::string inteiro_;
  std::vector<size_t> fins_;
  Localizado r_;
};

Localizado ResolvedorCaminhos::Localiza(const CaminhoWindows& caminho) {
  return Busca(*this, caminho).Executa();
}

Localizado ResolvedorCaminhos::NaPasta(const std::string& pasta, const struct stat& estado,
                                       const std::string& nome) {
  Localizado r;
  r.host = JuntaHost(pasta, nome);
  if (::lstat(r.host.c_str(), &r.estado) == 0) {
    r.existe = true;
    return r;
  }
  auto achado = listagens_.Procura(pasta, estado, nome);
  if (achado) {
    r.host = JuntaHost(pasta, *achado);
    r.existe = ::lstat(r.host.c_str(), &r.estado) == 0;
  }
  return r;
}

void ResolvedorCaminhos::EsqueceArvore(const std::string& pasta) {
  pastasOutraCaixa_.EsqueceArvore(pasta);
  listagens_.EsqueceArvore(pasta);
}

}  // namespace tavo
