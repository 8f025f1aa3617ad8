#include "app/guarda_arquivos_web.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "nucleo/caminhos_fixos.h"
#include "platform/descarga_pasta.h"
#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// A loop of links inside the package would make the walk endless; the copy
// refuses such a package anyway, in its own words.
constexpr int kProfundidadeMaxima = 256;

class Caminhada {
 public:
  Caminhada(SistemaArquivos& fso, const std::string& pastaPrograma)
      : fso_(fso),
        prefixoPacote_(LCase(TiraBarraFinal(pastaPrograma)) + "\\arquivos_atualizados\\"),
        raizHost_(fso.CaminhoHost(kRaizWeb).lexically_normal()) {}

  void Nivel(const Pasta& pasta, int profundidade) {
    if (profundidade > kProfundidadeMaxima) return;
    for (const Pasta& sub : fso_.SubFolders(pasta)) {
      const std::string r =
          TiraBarraFinal(Replace(LCase(TiraBarraFinal(sub.Path)) + "\\", prefixoPacote_, ""));
      const std::string alvo = std::string(kRaizWeb) + r;
      const fs::path alvoHost = fso_.CaminhoHost(alvo);
      // Raw: the entries' own mode, owner and times, kept to put them back, which the interface
      // does not tell.
      struct stat st {};
      const bool pastaExiste = ::lstat(alvoHost.c_str(), &st) == 0;
      if (!pastaExiste) {
        ItemDaCopia item;
        item.tipo = ItemDaCopia::PastaCriada;
        item.caminho = alvoHost;
        itens.push_back(item);
      }
      Nivel(sub, profundidade + 1);
      for (const Arquivo& arq : fso_.Files(sub)) {
        const fs::path destino =
            pastaExiste ? fso_.CaminhoHost(alvo + "\\" + arq.Name) : alvoHost / arq.Name;
        ItemDaCopia item;
        item.caminho = destino;
        if (::lstat(destino.c_str(), &st) != 0) {
          item.tipo = ItemDaCopia::ArquivoCriado;
        } else if (S_ISREG(st.st_mode)) {
          item.tipo = ItemDaCopia::Substituido;
          item.modo = st.st_mode & 07777;
          item.dono = st.st_uid;
          item.grupo = st.st_gid;
          item.segundos = st.st_mtim.tv_sec;
          item.nanossegundos = st.st_mtim.tv_nsec;
          item.entrada = NomeNoZip(destino);
        } else {
          continue;  // a folder in a file's place: the copy stops there
        }
        itens.push_back(item);
      }
    }
  }

  std::vector<ItemDaCopia> itens;

 private:
  // The path below the web root, as a person opening the zip expects it.
  std::string NomeNoZip(const fs::path& destino) const {
    const std::string raiz = raizHost_.string();
    std::string nome = destino.lexically_normal().string();
    if (nome.size() > raiz.size() && nome.compare(0, raiz.size(), raiz) == 0)
      nome = nome.substr(raiz.size());
    while (!nome.empty() && nome.front() == '/') nome.erase(0, 1);
    return nome;
  }

  SistemaArquivos& fso_;
  const std::string prefixoPacote_;
  const fs::path raizHost_;
};

// Raw: a private folder of host files, written and flushed by descriptor
// where a link to the replaced file cannot be made.
void CopiaConteudo(const fs::path& de, const fs::path& para) {
  Descritor origem(::open(de.c_str(), O_RDONLY | O_CLOEXEC));
  if (!origem.aberto()) LevantaErroDoSistema(errno, de.string());
  Descritor destino(::open(para.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!destino.aberto()) LevantaErroDoSistema(errno, para.string());
  std::vector<char> bloco(1 << 20);
  for (;;) {
    const ssize_t n = ::read(origem.get(), bloco.data(), bloco.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      LevantaErroDoSistema(errno, de.string());
    }
    for (ssize_t feito = 0; feito < n;) {
      const ssize_t w =
          ::write(destino.get(), bloco.data() + feito, static_cast<size_t>(n - feito));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) LevantaErroDoSistema(w < 0 ? errno : ENOSPC, para.string());
      feito += w;
    }
  }
  if (::fsync(destino.get()) != 0) LevantaErroDoSistema(errno, para.string());
}

// Reads the zip back whole, entry after entry (each CRC checked), and
// finds every kept file among its entries.
bool ConfereZip(const std::vector<ItemDaCopia>& itens, const fs::path& zip, std::string& erro) {
  std::unique_ptr<void, int (*)(unzFile)> z(unzOpen64(zip.c_str()), unzClose);
  if (!z) {
    erro = "o arquivo não pôde ser lido de volta";
    return false;
  }
  std::set<std::string> nomes;
  std::vector<char> bloco(1 << 20);
  for (int r = unzGoToFirstFile(z.get()); r == UNZ_OK; r = unzGoToNextFile(z.get())) {
    char nome[4096] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(z.get(), &info, nome, sizeof nome - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzOpenCurrentFile(z.get()) != UNZ_OK) {
      erro = "uma entrada não pôde ser aberta";
      return false;
    }
    int n;
    while ((n = unzReadCurrentFile(z.get(), bloco.data(), static_cast<unsigned>(bloco.size()))) >
           0) {
    }
    if (unzCloseCurrentFile(z.get()) != UNZ_OK || n < 0) {
      erro = std::string("a entrada ") + nome + " não confere";
      return false;
    }
    nomes.insert(nome);
  }
  for (const ItemDaCopia& item : itens)
    if (item.tipo == ItemDaCopia::Substituido && !nomes.count(item.entrada)) {
      erro = "falta a entrada " + item.entrada;
      return false;
    }
  return true;
}

}  // namespace

std::vector<ItemDaCopia> ListaOQueACopiaMuda(SistemaArquivos& fso, const std::string& pastaPrograma,
                                             const Pasta& pacote) {
  Caminhada caminhada(fso, pastaPrograma);
  caminhada.Nivel(pacote, 0);
  return std::move(caminhada.itens);
}

void GuardaSubstituidos(const std::vector<ItemDaCopia>& itens, const fs::path& pasta) {
  // Raw: a private (0700) folder of hard links to the files the copy replaces; the interface makes
  // neither.
  if (::mkdir(pasta.c_str(), 0700) != 0) LevantaErroDoSistema(errno, pasta.string());
  bool ligaveis = true;
  for (size_t i = 0; i < itens.size(); ++i) {
    if (itens[i].tipo != ItemDaCopia::Substituido) continue;
    const fs::path guardado = pasta / NomeNaPastaDeGuardados(i);
    if (ligaveis && ::link(itens[i].caminho.c_str(), guardado.c_str()) == 0) continue;
    // Another file system (or links refused there): the bytes are copied.
    if (errno == EXDEV) ligaveis = false;
    CopiaConteudo(itens[i].caminho, guardado);
  }
  DescarregaPastaSePuder(pasta);
  DescarregaPastaSePuder(pasta.parent_path());
}

bool ZipaGuardados(const std::vector<ItemDaCopia>& itens, const fs::path& pasta,
                   const fs::path& zip, std::string& erro) {
  int codigo = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_EXCL, &codigo);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, codigo);
    erro = zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  for (size_t i = 0; i < itens.size(); ++i) {
    const ItemDaCopia& item = itens[i];
    if (item.tipo != ItemDaCopia::Substituido) continue;
    const fs::path guardado = pasta / NomeNaPastaDeGuardados(i);
    zip_source_t* fonte = zip_source_file(z, guardado.c_str(), 0, -1);
    zip_int64_t indice =
        fonte ? zip_file_add(z, item.entrada.c_str(), fonte, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE)
              : -1;
    if (indice < 0) {
      if (fonte) zip_source_free(fonte);
      erro = std::string(zip_strerror(z)) + " (" + item.entrada + ")";
      zip_discard(z);
      return false;
    }
    const zip_uint64_t n = static_cast<zip_uint64_t>(indice);
    zip_set_file_compression(z, n, ZIP_CM_STORE, 0);
    zip_file_set_external_attributes(z, n, 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(S_IFREG | item.modo) << 16);
    zip_file_set_mtime(z, n, static_cast<time_t>(item.segundos), 0);
  }
  // Raw from here: the archive is a host file libzip wrote, removed or flushed by its host path.
  if (zip_close(z) != 0) {
    erro = zip_strerror(z);
    zip_discard(z);
    ::unlink(zip.c_str());
    return false;
  }
  if (!ConfereZip(itens, zip, erro)) {
    ::unlink(zip.c_str());
    return false;
  }
  const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  DescarregaPastaSePuder(zip.parent_path());
  return true;
}

void RemovePastaDeGuardados(const fs::path& pasta) {
  std::error_code ec;
  fs::remove_all(pasta, ec);
}

}  // namespace tavo
