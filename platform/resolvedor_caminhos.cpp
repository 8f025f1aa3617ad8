#include "platform/resolvedor_caminhos.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <string_view>
#include <utility>

#include "platform/texto.h"

namespace tavo {
namespace {

// How long after its folder last changed a listing is first trusted. Far
// wider than the tick of any file system's clock.
constexpr time_t kSegundosAteConfiar = 2;
// Bounds on what is remembered, to keep memory small on huge trees.
constexpr size_t kMaximoDeNomes = 500000;
constexpr size_t kMaximoDePrefixos = 100000;

bool ProibidoEmNome(unsigned char c) {
  switch (c) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return c < 0x20;
  }
}

std::string Junta(const std::string& pasta, std::string_view nome) {
  std::string r;
  r.reserve(pasta.size() + 1 + nome.size());
  r = pasta;
  if (r.empty() || r.back() != '/') r += '/';
  r += nome;
  return r;
}

// `atual` followed by the components from `de` on, with their spelling.
std::string ComResto(std::string atual, const CaminhoWindows& c, size_t de) {
  for (size_t j = de; j < c.partes.size(); ++j) atual = Junta(atual, c.partes[j]);
  return atual;
}

bool MesmoInstante(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The first `n` components of a path, as written, drive included.
std::string Chave(const CaminhoWindows& c, size_t n) {
  std::string r(1, c.unidade);
  for (size_t i = 0; i < n; ++i) {
    r += '\\';
    r += c.partes[i];
  }
  return r;
}

bool DentroDe(const std::string& caminho, const std::string& pasta) {
  if (caminho.compare(0, pasta.size(), pasta) != 0) return false;
  return caminho.size() == pasta.size() || pasta.back() == '/' || caminho[pasta.size()] == '/';
}

}  // namespace

std::optional<CaminhoWindows> AnalisaCaminho(std::string_view caminho) {
  if (caminho.size() < 2 || caminho[1] != ':') return std::nullopt;
  char letra = caminho[0];
  if (letra >= 'a' && letra <= 'z') letra = static_cast<char>(letra - 'a' + 'A');
  if (letra < 'A' || letra > 'Z') return std::nullopt;
  CaminhoWindows r;
  r.unidade = letra;
  r.partes.reserve(8);
  size_t i = 2;
  while (i <= caminho.size()) {
    size_t fim = caminho.find_first_of("\\/", i);
    if (fim == std::string_view::npos) fim = caminho.size();
    std::string_view parte = caminho.substr(i, fim - i);
    i = fim + 1;
    if (parte.empty() || parte == ".") continue;
    if (parte == "..") {
      if (!r.partes.empty()) r.partes.pop_back();
      continue;
    }
    for (char c : parte)
      if (ProibidoEmNome(static_cast<unsigned char>(c))) return std::nullopt;
    r.partes.emplace_back(parte);
  }
  return r;
}

ResolvedorCaminhos::ResolvedorCaminhos(MapaUnidades unidades) : unidades_(std::move(unidades)) {}

std::optional<std::string> ResolvedorCaminhos::Resolve(std::string_view caminho) {
  auto l = Localiza(caminho);
  if (!l) return std::nullopt;
  return std::move(l->host);
}

std::optional<std::string> ResolvedorCaminhos::Resolve(const CaminhoWindows& caminho) {
  auto l = Localiza(caminho);
  if (!l) return std::nullopt;
  return std::move(l->host);
}

std::optional<Localizado> ResolvedorCaminhos::Localiza(std::string_view caminho) {
  auto analisado = AnalisaCaminho(caminho);
  if (!analisado) return std::nullopt;
  return Localiza(*analisado);
}

std::optional<Localizado> ResolvedorCaminhos::Localiza(const CaminhoWindows& c) {
  auto pastaUnidade = unidades_.Pasta(c.unidade);
  if (!pastaUnidade) return std::nullopt;
  Localizado r;
  auto ausente = [&](std::string host) {
    r.host = std::move(host);
    r.existe = false;
    return std::move(r);
  };
  auto presente = [&](std::string host, const struct stat& e) {
    r.host = std::move(host);
    r.existe = true;
    r.estado = e;
    return std::move(r);
  };
  const std::string base = pastaUnidade->string();
  const size_t n = c.partes.size();
  struct stat estado;
  if (n == 0) {
    if (::lstat(base.c_str(), &estado) != 0) return ausente(base);
    return presente(base, estado);
  }

  // The path with every name as written: when it exists, exact matches win
  // all the way down and one call settles it.
  std::string inteiro = base;
  std::vector<size_t> fins;
  fins.reserve(n);
  for (const auto& parte : c.partes) {
    if (inteiro.back() != '/') inteiro += '/';
    inteiro += parte;
    fins.push_back(inteiro.size());
  }

  // A folder found before through names in another case: when the folders
  // that decided it have not changed, the exact path cannot exist either.
  std::string chave;
  if (n >= 2) {
    chave = Chave(c, n - 1);
    auto it = prefixos_.find(chave);
    if (it != prefixos_.end()) {
      if (EmDia(it->second)) {
        const std::string& pai = it->second.host;
        std::string exato = Junta(pai, c.partes.back());
        if (::lstat(exato.c_str(), &estado) == 0) return presente(std::move(exato), estado);
        if (::stat(pai.c_str(), &estado) == 0 && S_ISDIR(estado.st_mode)) {
          r.pastaVista = true;
          r.estadoPasta = estado;
          auto achado = Procura(pai, estado, c.partes.back());
          if (!achado) return ausente(std::move(exato));
          std::string host = Junta(pai, *achado);
          if (::lstat(host.c_str(), &estado) != 0) return ausente(std::move(host));
          return presente(std::move(host), estado);
        }
      }
      prefixos_.erase(it);
    }
  }

  // A name that the kept listing of its folder (as written) lacks in every
  // case is most likely new: one look at the folder settles it, where
  // looking for the name first would cost two. A name the listing has is
  // looked for directly.
  {
    const std::string pai = n == 1 ? base : inteiro.substr(0, fins[n - 2]);
    auto it = listagens_.find(pai);
    if (it != listagens_.end() && it->second.nomes.count(UCase(c.partes.back())) == 0 &&
        ::stat(pai.c_str(), &estado) == 0 && S_ISDIR(estado.st_mode) &&
        ListagemConfiavel(pai, estado)) {
      r.pastaVista = true;
      r.estadoPasta = estado;
      return ausente(std::move(inteiro));
    }
  }

  if (::lstat(inteiro.c_str(), &estado) == 0) return presente(std::move(inteiro), estado);

  // The deepest folder that exists as written; usually the parent.
  size_t k = n - 1;  // components it covers
  std::string atual;
  for (;;) {
    atual = k == 0 ? base : inteiro.substr(0, fins[k - 1]);
    if (::stat(atual.c_str(), &estado) == 0) {
      if (!S_ISDIR(estado.st_mode)) return ausente(std::move(inteiro));
      break;
    }
    if (k == 0) return ausente(std::move(inteiro));
    --k;
  }

  // Component k has no exact match; from here each one is looked up.
  std::vector<Vigia> vigias;
  bool lembravel = true;
  for (size_t j = k; j < n; ++j) {
    const std::string& parte = c.partes[j];
    const bool ultimo = j + 1 == n;
    if (ultimo && lembravel && !vigias.empty()) {
      if (prefixos_.size() >= kMaximoDePrefixos) prefixos_.clear();
      prefixos_[chave] = Prefixo{atual, std::move(vigias)};
    }
    if (j > k) {
      std::string exato = Junta(atual, parte);
      struct stat e;
      if ((ultimo ? ::lstat(exato.c_str(), &e) : ::stat(exato.c_str(), &e)) == 0) {
        if (ultimo) return presente(std::move(exato), e);
        if (!S_ISDIR(e.st_mode)) return ausente(ComResto(std::move(exato), c, j + 1));
        atual = std::move(exato);
        estado = e;
        continue;
      }
    }
    if (ultimo) {
      r.pastaVista = true;
      r.estadoPasta = estado;
    }
    auto achado = Procura(atual, estado, parte);
    if (!achado) return ausente(ComResto(std::move(atual), c, j));
    if (*achado != parte) {
      // Remembered only when this folder's listing is trusted: otherwise a
      // change within the same tick could go unseen.
      lembravel = lembravel && ListagemConfiavel(atual, estado);
      vigias.push_back(Vigia{atual, estado.st_dev, estado.st_ino, estado.st_mtim});
    }
    atual = Junta(atual, *achado);
    if (ultimo) {
      if (::lstat(atual.c_str(), &estado) != 0) return ausente(std::move(atual));
      return presente(std::move(atual), estado);
    }
    if (::stat(atual.c_str(), &estado) != 0 || !S_ISDIR(estado.st_mode))
      return ausente(ComResto(std::move(atual), c, j + 1));
  }
  return ausente(std::move(atual));  // not reached: the last component returns
}

bool ResolvedorCaminhos::ListagemConfiavel(const std::string& pasta,
                                           const struct stat& estado) const {
  auto it = listagens_.find(pasta);
  return it != listagens_.end() && it->second.dispositivo == estado.st_dev &&
         it->second.inode == estado.st_ino && MesmoInstante(it->second.modificacao, estado.st_mtim);
}

bool ResolvedorCaminhos::EmDia(const Prefixo& p) const {
  for (const Vigia& v : p.vigias) {
    struct stat e;
    if (::stat(v.pasta.c_str(), &e) != 0 || e.st_dev != v.dispositivo || e.st_ino != v.inode ||
        !MesmoInstante(e.st_mtim, v.modificacao))
      return false;
  }
  return true;
}

std::optional<std::string> ResolvedorCaminhos::Exato(const CaminhoWindows& c) const {
  auto pastaUnidade = unidades_.Pasta(c.unidade);
  if (!pastaUnidade) return std::nullopt;
  std::string r = pastaUnidade->string();
  for (const auto& parte : c.partes) r = Junta(r, parte);
  return r;
}

Localizado ResolvedorCaminhos::NaPasta(const std::string& pasta, const struct stat& estado,
                                       const std::string& nome) {
  Localizado r;
  r.host = Junta(pasta, nome);
  if (::lstat(r.host.c_str(), &r.estado) == 0) {
    r.existe = true;
    return r;
  }
  auto achado = Procura(pasta, estado, nome);
  if (achado) {
    r.host = Junta(pasta, *achado);
    r.existe = ::lstat(r.host.c_str(), &r.estado) == 0;
  }
  return r;
}

std::optional<std::string> ResolvedorCaminhos::Procura(const std::string& pasta,
                                                       const struct stat& estado,
                                                       const std::string& nome) {
  // Among several spellings that match, the exact one wins; otherwise the
  // first in byte order, so that the choice never depends on the folder's
  // order.
  auto escolhe = [&](auto&& nomes) -> std::optional<std::string> {
    const std::string* melhor = nullptr;
    for (const std::string& candidato : nomes) {
      if (candidato == nome) return candidato;
      if (!melhor || candidato < *melhor) melhor = &candidato;
    }
    if (!melhor) return std::nullopt;
    return *melhor;
  };

  auto it = listagens_.find(pasta);
  if (it != listagens_.end()) {
    Listagem& l = it->second;
    if (l.dispositivo == estado.st_dev && l.inode == estado.st_ino &&
        MesmoInstante(l.modificacao, estado.st_mtim)) {
      auto [ini, fim] = l.nomes.equal_range(UCase(nome));
      if (ini == fim) return std::nullopt;
      std::vector<std::string> nomes;
      for (auto i = ini; i != fim; ++i) nomes.push_back(i->second);
      return escolhe(nomes);
    }
    nomesGuardados_ -= l.nomes.size();
    listagens_.erase(it);
  }

  // The same clock as the folder times above: a test that shifts the
  // program's clock shifts the times it reads from the disk alike.
  struct timespec agora;
  ::clock_gettime(CLOCK_REALTIME, &agora);
  const bool guarda = estado.st_mtim.tv_sec + kSegundosAteConfiar < agora.tv_sec;

  DIR* d = ::opendir(pasta.c_str());
  if (!d) return std::nullopt;
  Listagem l;
  l.dispositivo = estado.st_dev;
  l.inode = estado.st_ino;
  l.modificacao = estado.st_mtim;
  std::vector<std::string> iguais;
  const std::string chave = guarda ? UCase(nome) : std::string();
  while (struct dirent* e = ::readdir(d)) {
    std::string_view nomeNoDisco(e->d_name);
    if (nomeNoDisco == "." || nomeNoDisco == "..") continue;
    if (guarda) {
      std::string maiusculo = UCase(nomeNoDisco);
      if (maiusculo == chave) iguais.emplace_back(nomeNoDisco);
      l.nomes.emplace(std::move(maiusculo), std::string(nomeNoDisco));
    } else if (IgualSemCaixa(nomeNoDisco, nome)) {
      iguais.emplace_back(nomeNoDisco);
    }
  }
  ::closedir(d);
  if (guarda) {
    if (nomesGuardados_ + l.nomes.size() > kMaximoDeNomes) {
      listagens_.clear();
      nomesGuardados_ = 0;
    }
    nomesGuardados_ += l.nomes.size();
    listagens_.emplace(pasta, std::move(l));
  }
  return escolhe(iguais);
}

void ResolvedorCaminhos::Atualiza(const std::string& pasta, const struct stat& antes,
                                  const std::string& nome, bool criou) {
  auto it = listagens_.find(pasta);
  if (it == listagens_.end()) return;
  Listagem& l = it->second;
  struct stat depois;
  if (l.dispositivo != antes.st_dev || l.inode != antes.st_ino ||
      !MesmoInstante(l.modificacao, antes.st_mtim) || ::stat(pasta.c_str(), &depois) != 0 ||
      depois.st_ino != l.inode) {
    nomesGuardados_ -= l.nomes.size();
    listagens_.erase(it);
    return;
  }
  l.modificacao = depois.st_mtim;
  std::string chave = UCase(nome);
  auto [ini, fim] = l.nomes.equal_range(chave);
  for (auto i = ini; i != fim; ++i) {
    if (i->second == nome) {
      if (!criou) {
        l.nomes.erase(i);
        --nomesGuardados_;
      }
      return;
    }
  }
  if (criou) {
    l.nomes.emplace(std::move(chave), nome);
    ++nomesGuardados_;
  }
}

void ResolvedorCaminhos::Criou(const std::string& pasta, const struct stat& antes,
                               const std::string& nome) {
  Atualiza(pasta, antes, nome, true);
}

void ResolvedorCaminhos::Removeu(const std::string& pasta, const struct stat& antes,
                                 const std::string& nome) {
  Atualiza(pasta, antes, nome, false);
}

void ResolvedorCaminhos::CriouPasta(const std::string& pasta) {
  struct stat e;
  if (::stat(pasta.c_str(), &e) != 0) return;
  auto it = listagens_.find(pasta);
  if (it != listagens_.end()) {
    nomesGuardados_ -= it->second.nomes.size();
    listagens_.erase(it);
  }
  Listagem l;
  l.dispositivo = e.st_dev;
  l.inode = e.st_ino;
  l.modificacao = e.st_mtim;
  listagens_.emplace(pasta, std::move(l));
}

void ResolvedorCaminhos::EsqueceArvore(const std::string& pasta) {
  for (auto it = prefixos_.begin(); it != prefixos_.end();) {
    if (DentroDe(it->second.host, pasta))
      it = prefixos_.erase(it);
    else
      ++it;
  }
  for (auto it = listagens_.begin(); it != listagens_.end();) {
    if (DentroDe(it->first, pasta)) {
      nomesGuardados_ -= it->second.nomes.size();
      it = listagens_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tavo
