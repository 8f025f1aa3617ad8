#include "platform/sistema_arquivos_disco.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/copia_atomica.h"
#include "platform/falha.h"
#include "platform/leitor_texto_arquivo.h"

namespace tavo {
namespace {

[[noreturn]] void CaminhoNaoEncontrado(const std::string& caminho) {
  Levanta(numero::CaminhoNaoEncontrado, "Caminho não encontrado: " + caminho);
}
[[noreturn]] void ArquivoNaoEncontrado(const std::string& caminho) {
  Levanta(numero::ArquivoNaoEncontrado, "Arquivo não encontrado: " + caminho);
}
[[noreturn]] void PermissaoNegada(const std::string& caminho) {
  Levanta(numero::PermissaoNegada, "Permissão negada: " + caminho);
}
[[noreturn]] void JaExiste(const std::string& caminho) {
  Levanta(numero::ArquivoJaExiste, "O arquivo já existe: " + caminho);
}

bool TerminaEmSeparador(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

std::string NomeHost(const std::string& caminho) {
  size_t barra = caminho.rfind('/');
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string PaiHost(const std::string& caminho) {
  size_t barra = caminho.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return caminho.substr(0, barra);
}

bool SomenteLeitura(const struct stat& e) {
  return (e.st_mode & S_IWUSR) == 0;
}

// The path as given, without trailing separators; a drive's root keeps one.
std::string SemSeparadorFinal(const std::string& caminho) {
  std::string r = caminho;
  while (TerminaEmSeparador(r)) r.pop_back();
  if (r.size() == 2 && r[1] == ':') r += '\\';
  return r;
}

}  // namespace

SistemaArquivosDisco::SistemaArquivosDisco(MapaUnidades unidades)
    : resolvedor_(std::move(unidades)) {}

std::string SistemaArquivosDisco::Host(const std::string& caminho) {
  auto host = resolvedor_.Resolve(caminho);
  if (!host) CaminhoNaoEncontrado(caminho);
  return *host;
}

std::filesystem::path SistemaArquivosDisco::CaminhoHost(const std::string& caminho) {
  return Host(caminho);
}

bool SistemaArquivosDisco::FolderExists(const std::string& caminho) {
  auto host = resolvedor_.Resolve(caminho);
  struct stat e;
  return host && ::stat(host->c_str(), &e) == 0 && S_ISDIR(e.st_mode);
}

bool SistemaArquivosDisco::FileExists(const std::string& caminho) {
  auto host = resolvedor_.Resolve(caminho);
  struct stat e;
  return host && ::stat(host->c_str(), &e) == 0 && !S_ISDIR(e.st_mode);
}

void SistemaArquivosDisco::CreateFolder(const std::string& caminho) {
  auto analisado = AnalisaCaminho(caminho);
  if (!analisado) CaminhoNaoEncontrado(caminho);
  if (analisado->partes.empty()) JaExiste(caminho);
  std::string nome = analisado->partes.back();
  analisado->partes.pop_back();
  auto pai = resolvedor_.Resolve(*analisado);
  struct stat estadoPai;
  if (!pai || ::stat(pai->c_str(), &estadoPai) != 0 || !S_ISDIR(estadoPai.st_mode))
    CaminhoNaoEncontrado(caminho);
  std::string alvo = resolvedor_.NaPasta(*pai, estadoPai, nome);
  struct stat e;
  if (::lstat(alvo.c_str(), &e) == 0) JaExiste(caminho);
  if (::mkdir(alvo.c_str(), 0777) != 0) {
    if (errno == ENOENT) CaminhoNaoEncontrado(caminho);
    LevantaErroDoSistema(errno, caminho);
  }
  resolvedor_.Criou(*pai, estadoPai, NomeHost(alvo));
  resolvedor_.CriouPasta(alvo);
}

Pasta SistemaArquivosDisco::GetFolder(const std::string& caminho) {
  auto analisado = AnalisaCaminho(caminho);
  if (!analisado) CaminhoNaoEncontrado(caminho);
  auto host = resolvedor_.Resolve(*analisado);
  struct stat e;
  if (!host || ::stat(host->c_str(), &e) != 0 || !S_ISDIR(e.st_mode)) CaminhoNaoEncontrado(caminho);
  Pasta p;
  p.Name = analisado->partes.empty() ? std::string() : NomeHost(*host);
  p.Path = SemSeparadorFinal(caminho);
  p.EhLink = ::lstat(host->c_str(), &e) == 0 && S_ISLNK(e.st_mode);
  return p;
}

std::vector<SistemaArquivosDisco::Entrada> SistemaArquivosDisco::Lista(const std::string& caminho) {
  std::string host = Host(caminho);
  DIR* d = ::opendir(host.c_str());
  if (!d) {
    if (errno == ENOENT || errno == ENOTDIR) CaminhoNaoEncontrado(caminho);
    LevantaErroDoSistema(errno, caminho);
  }
  const int fd = ::dirfd(d);
  std::vector<Entrada> entradas;
  for (;;) {
    errno = 0;
    struct dirent* de = ::readdir(d);
    if (!de) {
      int erro = errno;
      ::closedir(d);
      if (erro != 0) LevantaErroDoSistema(erro, caminho);
      break;
    }
    std::string_view nome(de->d_name);
    if (nome == "." || nome == "..") continue;
    Entrada en{std::string(nome), false, false};
    unsigned char tipo = de->d_type;
    struct stat e;
    if (tipo == DT_UNKNOWN && ::fstatat(fd, de->d_name, &e, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(e.st_mode)) tipo = DT_LNK;
      if (S_ISDIR(e.st_mode)) tipo = DT_DIR;
    }
    if (tipo == DT_DIR) {
      en.pasta = true;
    } else if (tipo == DT_LNK) {
      en.link = true;
      en.pasta = ::fstatat(fd, de->d_name, &e, 0) == 0 && S_ISDIR(e.st_mode);
    }
    entradas.push_back(std::move(en));
  }
  std::sort(entradas.begin(), entradas.end(),
            [](const Entrada& a, const Entrada& b) { return a.nome < b.nome; });
  return entradas;
}

std::vector<Pasta> SistemaArquivosDisco::SubFolders(const Pasta& pasta) {
  const std::string base = TerminaEmSeparador(pasta.Path) ? pasta.Path : pasta.Path + "\\";
  std::vector<Pasta> r;
  for (auto& en : Lista(pasta.Path))
    if (en.pasta) r.push_back(Pasta{en.nome, base + en.nome, en.link});
  return r;
}

std::vector<Arquivo> SistemaArquivosDisco::Files(const Pasta& pasta) {
  const std::string base = TerminaEmSeparador(pasta.Path) ? pasta.Path : pasta.Path + "\\";
  std::vector<Arquivo> r;
  for (auto& en : Lista(pasta.Path))
    if (!en.pasta) r.push_back(Arquivo{en.nome, base + en.nome, en.link});
  return r;
}

std::unique_ptr<LeitorTexto> SistemaArquivosDisco::OpenTextFile(const std::string& caminho) {
  return std::make_unique<LeitorTextoArquivo>(Host(caminho), caminho);
}

void SistemaArquivosDisco::CopyFile(const std::string& origem, const std::string& pastaDestino,
                                    bool sobrescreve) {
  const std::string hostOrigem = Host(origem);
  struct stat estadoOrigem;
  if (::stat(hostOrigem.c_str(), &estadoOrigem) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) ArquivoNaoEncontrado(origem);
    LevantaErroDoSistema(errno, origem);
  }
  if (S_ISDIR(estadoOrigem.st_mode)) ArquivoNaoEncontrado(origem);
  // A pipe or a device would never end or never fill.
  if (!S_ISREG(estadoOrigem.st_mode)) PermissaoNegada(origem);

  // A target ending in a separator is a folder that takes the source's name;
  // otherwise it names the target file itself.
  std::string hostPasta, nomeAlvo, alvoWindows;
  if (TerminaEmSeparador(pastaDestino)) {
    hostPasta = Host(pastaDestino);
    nomeAlvo = NomeHost(hostOrigem);
    alvoWindows = pastaDestino + nomeAlvo;
  } else {
    auto analisado = AnalisaCaminho(pastaDestino);
    if (!analisado || analisado->partes.empty()) CaminhoNaoEncontrado(pastaDestino);
    nomeAlvo = analisado->partes.back();
    analisado->partes.pop_back();
    auto pai = resolvedor_.Resolve(*analisado);
    if (!pai) CaminhoNaoEncontrado(pastaDestino);
    hostPasta = *pai;
    alvoWindows = pastaDestino;
  }
  struct stat estadoPasta;
  if (::stat(hostPasta.c_str(), &estadoPasta) != 0 || !S_ISDIR(estadoPasta.st_mode))
    CaminhoNaoEncontrado(pastaDestino);

  const std::string hostAlvo = resolvedor_.NaPasta(hostPasta, estadoPasta, nomeAlvo);
  struct stat estadoAlvo;
  bool existe = ::lstat(hostAlvo.c_str(), &estadoAlvo) == 0;
  if (existe) {
    // A link is judged by what it points at.
    struct stat apontado;
    if (::stat(hostAlvo.c_str(), &apontado) == 0) estadoAlvo = apontado;
    if (S_ISDIR(estadoAlvo.st_mode)) PermissaoNegada(alvoWindows);
    if (!sobrescreve) JaExiste(alvoWindows);
    if (SomenteLeitura(estadoAlvo)) PermissaoNegada(alvoWindows);
  }
  CopiaSubstituindo(hostOrigem, hostPasta, hostAlvo, existe ? &estadoAlvo : nullptr, origem,
                    alvoWindows);
  resolvedor_.Criou(hostPasta, estadoPasta, NomeHost(hostAlvo));
}

void SistemaArquivosDisco::DeleteFile(const std::string& caminho, bool forca) {
  const std::string host = Host(caminho);
  struct stat e;
  if (::lstat(host.c_str(), &e) != 0 || S_ISDIR(e.st_mode)) ArquivoNaoEncontrado(caminho);
  if (!forca && S_ISREG(e.st_mode) && SomenteLeitura(e)) PermissaoNegada(caminho);
  const std::string pai = PaiHost(host);
  struct stat estadoPai;
  bool acompanha = resolvedor_.TemListagem(pai) && ::stat(pai.c_str(), &estadoPai) == 0;
  if (::unlink(host.c_str()) != 0) LevantaErroDoSistema(errno, caminho);
  if (acompanha) resolvedor_.Removeu(pai, estadoPai, NomeHost(host));
}

void SistemaArquivosDisco::DeleteFolder(const std::string& caminho, bool forca) {
  auto analisado = AnalisaCaminho(caminho);
  if (!analisado) CaminhoNaoEncontrado(caminho);
  // A drive's root is never deleted: it may be the host's own root.
  if (analisado->partes.empty()) PermissaoNegada(caminho);
  auto resolvido = resolvedor_.Resolve(*analisado);
  if (!resolvido) CaminhoNaoEncontrado(caminho);
  const std::string host = *resolvido;
  struct stat e;
  if (::lstat(host.c_str(), &e) != 0) CaminhoNaoEncontrado(caminho);
  const std::string pai = PaiHost(host);
  struct stat estadoPai;
  bool acompanha = resolvedor_.TemListagem(pai) && ::stat(pai.c_str(), &estadoPai) == 0;

  if (S_ISLNK(e.st_mode)) {
    // A link to a folder goes, never what it points at.
    struct stat apontado;
    if (::stat(host.c_str(), &apontado) != 0 || !S_ISDIR(apontado.st_mode))
      CaminhoNaoEncontrado(caminho);
    if (::unlink(host.c_str()) != 0) LevantaErroDoSistema(errno, caminho);
  } else {
    if (!S_ISDIR(e.st_mode)) CaminhoNaoEncontrado(caminho);
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!forca) {
      for (auto it = fs::recursive_directory_iterator(host, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat en;
        if (::lstat(it->path().c_str(), &en) == 0 && S_ISREG(en.st_mode) && SomenteLeitura(en))
          PermissaoNegada(caminho);
      }
      if (ec) LevantaErroDoSistema(ec.value(), caminho);
    }
    fs::remove_all(host, ec);
    if (ec && (ec.value() == EACCES || ec.value() == EPERM)) {
      // Without the superuser's rights a folder without its write bit keeps
      // its entries; forcing means giving it back first.
      std::error_code ignorado;
      fs::permissions(host, fs::perms::owner_all, fs::perm_options::add, ignorado);
      for (auto it = fs::recursive_directory_iterator(host, ignorado);
           !ignorado && it != fs::recursive_directory_iterator(); it.increment(ignorado)) {
        if (it->is_directory(ignorado) && !it->is_symlink(ignorado))
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignorado);
      }
      ec.clear();
      fs::remove_all(host, ec);
    }
    resolvedor_.EsqueceArvore(host);
    if (ec) LevantaErroDoSistema(ec.value(), caminho);
  }
  if (acompanha) resolvedor_.Removeu(pai, estadoPai, NomeHost(host));
}

void SistemaArquivosDisco::SetAttr(const std::string& caminho, int atributos) {
  const std::string host = Host(caminho);
  struct stat e;
  if (::stat(host.c_str(), &e) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) ArquivoNaoEncontrado(caminho);
    LevantaErroDoSistema(errno, caminho);
  }
  // Only read-only (1) has a counterpart; hidden, system and archive have none.
  mode_t modo = e.st_mode & 07777;
  mode_t novo = (atributos & 1) ? (modo & ~S_IWUSR) : (modo | S_IWUSR);
  if (novo != modo && ::chmod(host.c_str(), novo) != 0) LevantaErroDoSistema(errno, caminho);
}

}  // namespace tavo
