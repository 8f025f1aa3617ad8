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
#include "platform/copia_em_lote.h"
#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/leitor_texto_arquivo.h"

namespace tavo {
namespace {

// These four helpers do not return, which lets a caller write a bare check and go on to use the
// value it has just tested.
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

// "/srv/www/a.txt" gives "a.txt"; a path without a slash is returned whole.
std::string NomeHost(const std::string& caminho) {
  size_t barra = caminho.rfind('/');
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// "/srv/www" gives "/srv", "/srv" gives "/", and a bare name gives ".", so the result can be
// handed to stat as it is.
std::string PaiHost(const std::string& caminho) {
  size_t barra = caminho.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return caminho.substr(0, barra);
}

// Only the owner's write bit counts: mode 0444 is read-only, 0644 is not, whatever group and
// others may do.
bool SomenteLeitura(const struct stat& e) {
  return (e.st_mode & S_IWUSR) == 0;
}

// The state of what an entry stands for: a symbolic link is followed.
bool Seguido(const Localizado& l, struct stat& e) {
  if (!l.existe) return false;
  // The lookup used lstat, so for anything but a link its state is already the answer and a second
  // call is spared.
  if (!S_ISLNK(l.estado.st_mode)) {
    e = l.estado;
    return true;
  }
  // A dangling link fails here and so counts as not being there; `e` is then not to be read.
  return ::stat(l.host.c_str(), &e) == 0;
}

// The path as given, without trailing separators; a drive's root keeps one.
std::string SemSeparadorFinal(const std::string& caminho) {
  std::string r = caminho;
  while (TerminaEmSeparador(r)) r.pop_back();
  // "c:\" is stripped to "c:" by the loop and gets its separator back, while "c:\inetpub\" stays
  // "c:\inetpub".
  if (r.size() == 2 && r[1] == ':') r += '\\';
  return r;
}

}  // namespace

SistemaArquivosDisco::SistemaArquivosDisco(MapaUnidades unidades)
    : unidades_(std::move(unidades)) {}

CaminhoWindows SistemaArquivosDisco::Analisa(const std::string& caminho) const {
  auto analisado = AnalisaCaminho(caminho, unidades_);
  if (!analisado) CaminhoNaoEncontrado(caminho);
  return std::move(*analisado);
}

Localizado SistemaArquivosDisco::Localiza(const std::string& caminho) {
  return resolvedor_.Localiza(Analisa(caminho));
}

std::filesystem::path SistemaArquivosDisco::CaminhoHost(const std::string& caminho) {
  return Localiza(caminho).host;
}

std::unique_ptr<LoteCopias> SistemaArquivosDisco::IniciaLote() {
  return LoteCopiasDisco(*this);
}

bool SistemaArquivosDisco::FolderExists(const std::string& caminho) {
  // Parsed directly instead of through Analisa, so that an invalid path answers false and does not
  // fail with 76. The order of the && chain matters: `e` is filled only when Seguido returns true.
  auto analisado = AnalisaCaminho(caminho, unidades_);
  struct stat e;
  return analisado && Seguido(resolvedor_.Localiza(*analisado), e) && S_ISDIR(e.st_mode);
}

bool SistemaArquivosDisco::FileExists(const std::string& caminho) {
  auto analisado = AnalisaCaminho(caminho, unidades_);
  struct stat e;
  // Whatever is not a folder counts as a file, pipes and devices included. A link to a folder and
  // a dangling link both answer false.
  return analisado && Seguido(resolvedor_.Localiza(*analisado), e) && !S_ISDIR(e.st_mode);
}

void SistemaArquivosDisco::CreateFolder(const std::string& caminho) {
  CaminhoWindows analisado = Analisa(caminho);
  // No components means the drive's root, which has no parent to create it in.
  if (analisado.partes.empty()) JaExiste(caminho);
  std::string nome = std::move(analisado.partes.back());
  analisado.partes.pop_back();
  // Only the parent goes through the full lookup; the new name is then sought in it without regard
  // to case, so creating "Tavo" beside an existing "tavo" fails with 58.
  const Localizado pai = resolvedor_.Localiza(analisado);
  struct stat estadoPai;
  if (!Seguido(pai, estadoPai) || !S_ISDIR(estadoPai.st_mode)) CaminhoNaoEncontrado(caminho);
  const Localizado alvo = resolvedor_.NaPasta(pai.host, estadoPai, nome);
  if (alvo.existe) JaExiste(caminho);
  if (::mkdir(alvo.host.c_str(), 0777) != 0) {
    // The parent was there a moment ago; ENOENT means it vanished between the check and this call.
    if (errno == ENOENT) CaminhoNaoEncontrado(caminho);
    LevantaErroDoSistema(errno, caminho);
  }
  // `estadoPai` must be the state from before mkdir, since mkdir itself changes the parent's
  // times.
  resolvedor_.Criou(pai.host, estadoPai, NomeHost(alvo.host));
  resolvedor_.CriouPasta(alvo.host);
}

Pasta SistemaArquivosDisco::GetFolder(const std::string& caminho) {
  const CaminhoWindows analisado = Analisa(caminho);
  const Localizado l = resolvedor_.Localiza(analisado);
  struct stat e;
  if (!Seguido(l, e) || !S_ISDIR(e.st_mode)) CaminhoNaoEncontrado(caminho);
  Pasta p;
  // The name comes from the host, so it has the spelling on disk, while Path keeps the caller's. A
  // drive's root has an empty name.
  p.Name = analisado.partes.empty() ? std::string() : NomeHost(l.host);
  p.Path = SemSeparadorFinal(caminho);
  // `l.estado` is the entry's own state and `e` the followed one: a link to a folder passes the
  // check above and is still marked as a link.
  p.EhLink = S_ISLNK(l.estado.st_mode);
  return p;
}

std::vector<SistemaArquivosDisco::Entrada> SistemaArquivosDisco::Lista(const std::string& caminho) {
  const std::string host = Localiza(caminho).host;
  DIR* d = ::opendir(host.c_str());
  if (!d) {
    if (errno == ENOENT || errno == ENOTDIR) CaminhoNaoEncontrado(caminho);
    LevantaErroDoSistema(errno, caminho);
  }
  const int fd = ::dirfd(d);
  std::vector<Entrada> entradas;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* de = ::readdir(d);
    if (!de) {
      // Saved first, because closedir may overwrite errno.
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
    // Some file systems do not report the type in the directory entry; the entry's own state
    // supplies it then.
    if (tipo == DT_UNKNOWN && ::fstatat(fd, de->d_name, &e, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(e.st_mode)) tipo = DT_LNK;
      if (S_ISDIR(e.st_mode)) tipo = DT_DIR;
    }
    if (tipo == DT_DIR) {
      en.pasta = true;
    } else if (tipo == DT_LNK) {
      en.link = true;
      // Flags 0 follow the link, so a link to a folder is listed among the folders. A dangling one
      // fails here and is listed among the files.
      en.pasta = ::fstatat(fd, de->d_name, &e, 0) == 0 && S_ISDIR(e.st_mode);
    }
    entradas.push_back(std::move(en));
  }
  // readdir promises no order. Sorting by bytes makes the result repeatable, with "Z" before "a".
  std::sort(entradas.begin(), entradas.end(),
            [](const Entrada& a, const Entrada& b) { return a.nome < b.nome; });
  return entradas;
}

std::vector<Pasta> SistemaArquivosDisco::SubFolders(const Pasta& pasta) {
  // A root such as "c:\" already ends in a separator; adding another would give "c:\\nome".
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
  return std::make_unique<LeitorTextoArquivo>(Localiza(caminho).host, caminho);
}

void SistemaArquivosDisco::CopyFile(const std::string& origem, const std::string& pastaDestino,
                                    SubstituiExistente existente) {
  // A source usually comes from an enumeration, spelled as on disk: opening
  // it as written spares looking it up.
  const CaminhoWindows analisado = Analisa(origem);
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before its type could be
  // checked; O_NOCTTY keeps a terminal from becoming the controlling one.
  const int abertura = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  std::string hostOrigem = analisado.Exato();
  Descritor fonte(::open(hostOrigem.c_str(), abertura));
  if (!fonte.aberto()) {
    // Only a missing path may still exist under another letter case; other errors are final.
    if (errno != ENOENT && errno != ENOTDIR) LevantaErroDoSistema(errno, origem);
    Localizado l = resolvedor_.Localiza(analisado);
    if (!l.existe) ArquivoNaoEncontrado(origem);
    hostOrigem = std::move(l.host);
    fonte.Troca(::open(hostOrigem.c_str(), abertura));
    if (!fonte.aberto()) {
      if (errno == ENOENT) ArquivoNaoEncontrado(origem);
      LevantaErroDoSistema(errno, origem);
    }
  }
  struct stat estadoOrigem;
  // The state is read from the open descriptor, so the checks below concern the very file that
  // will be copied, even if its name is replaced meanwhile.
  if (::fstat(fonte.get(), &estadoOrigem) != 0) LevantaErroDoSistema(errno, origem);
  if (S_ISDIR(estadoOrigem.st_mode)) ArquivoNaoEncontrado(origem);
  // A pipe or a device would never end or never fill. (Not blocking has no
  // effect on a plain file, so the descriptor is read as it is.)
  if (!S_ISREG(estadoOrigem.st_mode)) PermissaoNegada(origem);

  // The target is a folder; the copy takes the source's name.
  CaminhoWindows destino = Analisa(pastaDestino);
  destino.partes.push_back(NomeHost(hostOrigem));
  const std::string alvoWindows =
      (TerminaEmSeparador(pastaDestino) ? pastaDestino : pastaDestino + "\\") +
      destino.partes.back();
  // An existing target is found in any letter case and keeps its name: copying "LOGO.GIF" where
  // "logo.gif" stands replaces "logo.gif".
  Localizado alvo = resolvedor_.Localiza(destino);
  const std::string pasta = PaiHost(alvo.host);
  // What a killed copy left there goes first; the folder has changed then.
  if (temporarios_.RemoveUmaVez(pasta)) alvo = resolvedor_.Localiza(destino);
  // The folder itself is looked at only when the target does not exist yet
  // or its listing is being kept, and not again when the lookup just did.
  struct stat estadoPasta;
  // The folder's state has to be read before the copy changes it, because Criou at the end needs
  // the earlier one.
  const bool olhaPasta = !alvo.existe || resolvedor_.TemListagem(pasta);
  if (olhaPasta) {
    if (alvo.pastaVista)
      estadoPasta = alvo.estadoPasta;
    else if (::stat(pasta.c_str(), &estadoPasta) != 0 || !S_ISDIR(estadoPasta.st_mode))
      CaminhoNaoEncontrado(pastaDestino);
  }

  struct stat estadoAlvo = alvo.estado;
  if (alvo.existe) {
    // A link is judged by what it points at; a dangling one is simply
    // replaced.
    struct stat apontado;
    // For a link, the folder and read-only checks below use its target's mode, as the link's own
    // bits say nothing about the file.
    if (Seguido(alvo, apontado)) estadoAlvo = apontado;
    if (S_ISDIR(estadoAlvo.st_mode)) PermissaoNegada(alvoWindows);
    if (existente == SubstituiExistente::Nao) JaExiste(alvoWindows);
    if (SomenteLeitura(estadoAlvo)) PermissaoNegada(alvoWindows);
  }
  CopiaSubstituindo(fonte.get(), estadoOrigem, pasta, alvo.host,
                    alvo.existe ? &estadoAlvo : nullptr, origem, alvoWindows);
  if (olhaPasta) resolvedor_.Criou(pasta, estadoPasta, NomeHost(alvo.host));
}

void SistemaArquivosDisco::DeleteFile(const std::string& caminho,
                                      ApagaSomenteLeitura somenteLeitura) {
  const Localizado l = Localiza(caminho);
  // The entry is judged unfollowed: a link is removed itself, even when it points at a folder or
  // at nothing.
  if (!l.existe || S_ISDIR(l.estado.st_mode)) ArquivoNaoEncontrado(caminho);
  if (somenteLeitura == ApagaSomenteLeitura::Nao && S_ISREG(l.estado.st_mode) &&
      SomenteLeitura(l.estado))
    PermissaoNegada(caminho);
  const std::string pai = PaiHost(l.host);
  struct stat estadoPai;
  // Without a kept listing of the parent there is nothing to update, and the extra stat is spared.
  bool acompanha = resolvedor_.TemListagem(pai) && ::stat(pai.c_str(), &estadoPai) == 0;
  if (::unlink(l.host.c_str()) != 0) LevantaErroDoSistema(errno, caminho);
  if (acompanha) resolvedor_.Removeu(pai, estadoPai, NomeHost(l.host));
}

void SistemaArquivosDisco::DeleteFolder(const std::string& caminho,
                                        ApagaSomenteLeitura somenteLeitura) {
  const CaminhoWindows analisado = Analisa(caminho);
  // A drive's root is never deleted: it may be the host's own root.
  if (analisado.partes.empty()) PermissaoNegada(caminho);
  const Localizado l = resolvedor_.Localiza(analisado);
  if (!l.existe) CaminhoNaoEncontrado(caminho);
  const std::string& host = l.host;
  const std::string pai = PaiHost(host);
  struct stat estadoPai;
  bool acompanha = resolvedor_.TemListagem(pai) && ::stat(pai.c_str(), &estadoPai) == 0;

  if (S_ISLNK(l.estado.st_mode)) {
    // A link to a folder goes, never what it points at.
    struct stat apontado;
    if (!Seguido(l, apontado) || !S_ISDIR(apontado.st_mode)) CaminhoNaoEncontrado(caminho);
    if (::unlink(host.c_str()) != 0) LevantaErroDoSistema(errno, caminho);
  } else {
    if (!S_ISDIR(l.estado.st_mode)) CaminhoNaoEncontrado(caminho);
    namespace fs = std::filesystem;
    std::error_code ec;
    // The whole tree is searched before anything is deleted, so one read-only file refuses the
    // call with the folder still intact. Only plain files count, not folders without a write bit.
    if (somenteLeitura == ApagaSomenteLeitura::Nao) {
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
      // The top folder comes first, since it must be readable to be walked. Below it, each folder
      // gets its rights in the loop body, before the increment descends into it.
      fs::permissions(host, fs::perms::owner_all, fs::perm_options::add, ignorado);
      for (auto it = fs::recursive_directory_iterator(host, ignorado);
           !ignorado && it != fs::recursive_directory_iterator(); it.increment(ignorado)) {
        if (it->is_directory(ignorado) && !it->is_symlink(ignorado))
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignorado);
      }
      ec.clear();
      fs::remove_all(host, ec);
    }
    // Done before the failure is raised: a deletion that stopped halfway has still changed the
    // tree, and kept listings would be stale.
    resolvedor_.EsqueceArvore(host);
    if (ec) LevantaErroDoSistema(ec.value(), caminho);
  }
  if (acompanha) resolvedor_.Removeu(pai, estadoPai, NomeHost(host));
}

void SistemaArquivosDisco::SetAttr(const std::string& caminho, int atributos) {
  const Localizado l = Localiza(caminho);
  struct stat e;
  if (!Seguido(l, e)) ArquivoNaoEncontrado(caminho);
  // Only read-only (1) has a counterpart; hidden, system and archive have none.
  mode_t modo = e.st_mode & 07777;
  // 0644 with attribute 1 becomes 0444, and 0 turns it back into 0644; the other permission bits
  // are left alone.
  mode_t novo = (atributos & 1) ? (modo & ~S_IWUSR) : (modo | S_IWUSR);
  // chmod follows links, matching the followed state read above; an unchanged mode costs no call.
  if (novo != modo && ::chmod(l.host.c_str(), novo) != 0) LevantaErroDoSistema(errno, caminho);
}

int SistemaArquivosDisco::GetAttr(const std::string& caminho) {
  const Localizado l = Localiza(caminho);
  if (!l.existe) ArquivoNaoEncontrado(caminho);
  return (S_ISDIR(l.estado.st_mode) ? 16 : 0) | (SomenteLeitura(l.estado) ? 1 : 0);
}

}  // namespace tavo
