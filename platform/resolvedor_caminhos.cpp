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
// A bound on what the listings hold, to keep memory small on huge trees.
constexpr size_t kMaximoDeNomes = 500000;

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

}  // namespace

std::optional<CaminhoWindows> AnalisaCaminho(std::string_view caminho) {
  if (caminho.size() < 2 || caminho[1] != ':') return std::nullopt;
  char letra = caminho[0];
  if (letra >= 'a' && letra <= 'z') letra = static_cast<char>(letra - 'a' + 'A');
  if (letra < 'A' || letra > 'Z') return std::nullopt;
  CaminhoWindows r;
  r.unidade = letra;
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
  auto analisado = AnalisaCaminho(caminho);
  if (!analisado) return std::nullopt;
  return Resolve(*analisado);
}

std::optional<std::string> ResolvedorCaminhos::Resolve(const CaminhoWindows& c) {
  auto pastaUnidade = unidades_.Pasta(c.unidade);
  if (!pastaUnidade) return std::nullopt;
  const std::string base = pastaUnidade->string();
  const size_t n = c.partes.size();
  if (n == 0) return base;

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
  struct stat estado;
  if (::lstat(inteiro.c_str(), &estado) == 0) return inteiro;

  // The deepest folder that exists as written; usually the parent.
  size_t k = n - 1;  // components it covers
  std::string atual;
  for (;;) {
    atual = k == 0 ? base : inteiro.substr(0, fins[k - 1]);
    if (::stat(atual.c_str(), &estado) == 0) {
      if (!S_ISDIR(estado.st_mode)) return inteiro;
      break;
    }
    if (k == 0) return inteiro;
    --k;
  }

  // Component k has no exact match; from here each one is looked up.
  for (size_t j = k; j < n; ++j) {
    const std::string& parte = c.partes[j];
    if (j > k) {
      std::string exato = Junta(atual, parte);
      struct stat e;
      bool ultimo = j + 1 == n;
      if ((ultimo ? ::lstat(exato.c_str(), &e) : ::stat(exato.c_str(), &e)) == 0) {
        if (ultimo) return exato;
        if (!S_ISDIR(e.st_mode)) return ComResto(std::move(exato), c, j + 1);
        atual = std::move(exato);
        estado = e;
        continue;
      }
    }
    auto achado = Procura(atual, estado, parte);
    if (!achado) return ComResto(std::move(atual), c, j);
    atual = Junta(atual, *achado);
    if (j + 1 == n) return atual;
    if (::stat(atual.c_str(), &estado) != 0 || !S_ISDIR(estado.st_mode))
      return ComResto(std::move(atual), c, j + 1);
  }
  return atual;
}

std::string ResolvedorCaminhos::NaPasta(const std::string& pasta, const struct stat& estado,
                                        const std::string& nome) {
  std::string exato = Junta(pasta, nome);
  struct stat e;
  if (::lstat(exato.c_str(), &e) == 0) return exato;
  auto achado = Procura(pasta, estado, nome);
  return achado ? Junta(pasta, *achado) : exato;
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
      std::vector<std::string> nomes;
      auto [ini, fim] = l.nomes.equal_range(UCase(nome));
      for (auto i = ini; i != fim; ++i) nomes.push_back(i->second);
      return escolhe(nomes);
    }
    nomesGuardados_ -= l.nomes.size();
    listagens_.erase(it);
  }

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
  const std::string dentro = pasta.back() == '/' ? pasta : pasta + '/';
  for (auto it = listagens_.begin(); it != listagens_.end();) {
    if (it->first == pasta || it->first.compare(0, dentro.size(), dentro) == 0) {
      nomesGuardados_ -= it->second.nomes.size();
      it = listagens_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tavo
