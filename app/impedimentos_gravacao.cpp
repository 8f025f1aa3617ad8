#include "app/impedimentos_gravacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "nucleo/caminhos_fixos.h"
#include "platform/falha.h"
#include "platform/tira_barra_final.h"
#include "platform/trava_atualizacao.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

std::string TipoDaEntrada(mode_t modo) {
  if (S_ISLNK(modo)) return "um link simbólico";
  if (S_ISDIR(modo)) return "uma pasta";
  if (S_ISFIFO(modo)) return "um FIFO (pipe nomeado)";
  if (S_ISSOCK(modo)) return "um socket";
  return "um dispositivo";
}

// The folder part of a Windows path, without its last component.
std::string PastaDe(const std::string& caminhoWindows) {
  const size_t barra = caminhoWindows.find_last_of("\\/");
  return barra == std::string::npos ? std::string() : caminhoWindows.substr(0, barra);
}

void DoBanco(SistemaArquivos& fso, const std::string& caminhoBanco,
             std::vector<std::string>& impedimentos) {
  const fs::path banco = fso.CaminhoHost(caminhoBanco);
  std::error_code ec;
  if (!fs::is_directory(banco.parent_path(), ec)) return;

  std::string motivo;
  if (!PodeGravar(banco.parent_path(), motivo))
    impedimentos.push_back("A pasta do banco de dados " + PastaDe(caminhoBanco) +
                           " não pode ser gravada (" + banco.parent_path().string() + ": " +
                           motivo + "): o banco não poderia ser atualizado.");

  // The database itself, through a link if it is one, as the engine opens it.
  // Raw here and below: what the engine and the lock will meet on the host, in the system's own
  // words.
  struct stat st {};
  if (::stat(banco.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !PodeGravar(banco, motivo))
    impedimentos.push_back("O banco de dados " + caminhoBanco + " não pode ser gravado (" +
                           banco.string() + ": " + motivo +
                           "): o banco não poderia ser atualizado.");

  // The lock file is looked at before it is opened, and opened without
  // waiting: a FIFO would hold an open for reading until a writer came.
  const fs::path trava = TravaAtualizacao::ArquivoDaTrava(banco);
  struct stat lt {};
  if (::lstat(trava.c_str(), &lt) != 0) return;  // made by the update when missing
  if (!S_ISREG(lt.st_mode)) {
    impedimentos.push_back("O arquivo de trava " + trava.string() + " é " +
                           TipoDaEntrada(lt.st_mode) +
                           ", não um arquivo comum: a atualização não poderia se travar. "
                           "Remova-o; a atualização o cria de novo.");
    return;
  }
  int fd;
  do {
    fd = ::open(trava.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    impedimentos.push_back("O arquivo de trava " + trava.string() +
                           " não pode ser aberto para gravação (" + std::strerror(errno) +
                           "): a atualização não poderia se travar.");
    return;
  }
  ::close(fd);
}

// The web root's side, folder by folder as the copy goes through the
// package; each host folder is looked at once.
class RaizWebGravavel {
 public:
  RaizWebGravavel(SistemaArquivos& fso, std::vector<std::string>& impedimentos)
      : fso_(fso), impedimentos_(impedimentos) {}

  void Pasta(const std::string& pastaWeb, const ::tavo::Pasta& noPacote) {
    const fs::path host = fso_.CaminhoHost(pastaWeb);
    struct stat st {};
    // Raw: the folder's host state, a link followed, for PodeGravar's host path.
    if (::stat(host.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        impedimentos_.push_back("Raiz web: " + pastaWeb +
                                " é um arquivo onde o pacote traz uma pasta.");
        return;
      }
      Gravavel(pastaWeb, host);
    } else {
      // Made by the copy: the nearest folder that exists must take it.
      fs::path existente = host;
      std::error_code ec;
      while (!fs::exists(existente, ec) && existente.has_parent_path() &&
             existente != existente.parent_path())
        existente = existente.parent_path();
      Gravavel(pastaWeb, existente);
    }
    // A linked folder of the package is copied as its target's files; its
    // own subfolders are not walked here, so that a loop of links ends.
    if (noPacote.EhLink) return;
    for (const ::tavo::Pasta& sub : fso_.SubFolders(noPacote))
      Pasta(pastaWeb + "\\" + sub.Name, sub);
  }

 private:
  void Gravavel(const std::string& pastaWeb, const fs::path& host) {
    if (!vistas_.insert(host).second) return;
    std::string motivo;
    if (!PodeGravar(host, motivo))
      impedimentos_.push_back("Raiz web: não é possível gravar em " + pastaWeb + " (" +
                              host.string() + ": " + motivo + ").");
  }

  SistemaArquivos& fso_;
  std::vector<std::string>& impedimentos_;
  std::set<fs::path> vistas_;
};

}  // namespace

bool PodeGravar(const fs::path& caminho, std::string& motivo) {
  // Raw: whether the kernel lets this process write (faccessat), with its reason when not.
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) {
    motivo = std::strerror(errno);
    return false;
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    motivo = S_ISDIR(st.st_mode) ? "pasta somente leitura" : "arquivo somente leitura";
    return false;
  }
  const int acesso = S_ISDIR(st.st_mode) ? (W_OK | X_OK) : W_OK;
  if (::faccessat(AT_FDCWD, caminho.c_str(), acesso, AT_EACCESS) != 0) {
    motivo = std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<std::string> ImpedimentosDeGravacao(SistemaArquivos& fso,
                                                const std::string& caminhoBanco,
                                                const std::string& pastaPrograma) {
  std::vector<std::string> impedimentos;
  DoBanco(fso, caminhoBanco, impedimentos);

  const std::string pacote = TiraBarraFinal(pastaPrograma) + "\\" + kPastaArquivosAtualizados;
  if (!fso.FolderExists(pacote)) return impedimentos;
  // The copy takes each subfolder of the package to the same place below
  // the web root; files lying in the package folder itself stay there.
  RaizWebGravavel raiz(fso, impedimentos);
  for (const Pasta& sub : fso.SubFolders(fso.GetFolder(pacote)))
    raiz.Pasta(std::string(kRaizWeb) + sub.Name, sub);
  return impedimentos;
}

}  // namespace tavo
