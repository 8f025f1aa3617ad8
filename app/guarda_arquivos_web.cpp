#include "app/guarda_arquivos_web.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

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

// The zip's "made by" (Unix, format 2.0), so that readers take the mode
// from the high half of the external attributes, and its flag for names
// in UTF-8.
constexpr uLong kFeitoNoUnix = (3 << 8) | 20;
constexpr uLong kBitUtf8 = 1 << 11;

// Whether a name needs the UTF-8 flag: valid UTF-8 with some byte outside
// ASCII. Other bytes are written as they are, unflagged.
bool NomeEmUtf8(const std::string& nome) {
  bool foraDoAscii = false;
  for (size_t i = 0; i < nome.size();) {
    const auto c = static_cast<unsigned char>(nome[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > nome.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(nome[i + k]) & 0xC0) != 0x80) return false;
    foraDoAscii = foraDoAscii || n > 1;
    i += n;
  }
  return foraDoAscii;
}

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
        item.caminho = alvoHost.string();
        itens.push_back(item);
      }
      Nivel(sub, profundidade + 1);
      for (const Arquivo& arq : fso_.Files(sub)) {
        const fs::path destino =
            pastaExiste ? fso_.CaminhoHost(alvo + "\\" + arq.Name) : alvoHost / arq.Name;
        ItemDaCopia item;
        item.caminho = destino.string();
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
    // With the root at /srv/web, /srv/web/img/a.gif first becomes /img/a.gif and then img/a.gif,
    // since zip entry names are relative.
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
    // write may take fewer bytes than asked, so the rest is offered again from `feito` on.
    for (ssize_t feito = 0; feito < n;) {
      const ssize_t w =
          ::write(destino.get(), bloco.data() + feito, static_cast<size_t>(n - feito));
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      if (w <= 0) LevantaErroDoSistema(w < 0 ? errno : ENOSPC, para.string());
      feito += w;
    }
  }
  if (::fsync(destino.get()) != 0) LevantaErroDoSistema(errno, para.string());
}

void PoeLE(unsigned char*& p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *p++ = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t LeLE(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// From 65,535 entries the writer marks the end record's counts as kept in
// the zip64 end record, but writes that record only for an archive past
// 4 GiB; readers that follow the format (unzip, the file managers) then
// stop at the 65,535th entry. Puts the zip64 end record and its locator
// before the end record, which is the last thing in the file (no comment).
bool CompletaFimZip64(const std::string& caminho, uint64_t entradas, std::string& erro) {
  Descritor fd(::open(caminho.c_str(), O_RDWR | O_CLOEXEC));
  struct stat st {};
  unsigned char fim[22 + 20];
  if (!fd.aberto() || ::fstat(fd.get(), &st) != 0 || st.st_size < static_cast<off_t>(sizeof fim) ||
      ::pread(fd.get(), fim, sizeof fim, st.st_size - static_cast<off_t>(sizeof fim)) !=
          static_cast<ssize_t>(sizeof fim)) {
    erro = std::strerror(errno);
    return false;
  }
  const unsigned char* registro = fim + 20;
  if (LeLE(registro, 4) != 0x06054b50) {
    erro = "o fim do arquivo não é o esperado";
    return false;
  }
  if (LeLE(fim, 4) == 0x07064b50) return true;  // written already (an archive past 4 GiB)
  const off_t posFim = st.st_size - 22;
  unsigned char novo[56 + 20 + 22];
  unsigned char* p = novo;
  PoeLE(p, 0x06064b50, 4);
  PoeLE(p, 44, 8);  // the size of the rest of the record
  PoeLE(p, (kFeitoNoUnix & 0xff00) | 45, 2);
  PoeLE(p, 45, 2);
  PoeLE(p, 0, 4);
  PoeLE(p, 0, 4);
  PoeLE(p, entradas, 8);
  PoeLE(p, entradas, 8);
  PoeLE(p, LeLE(registro + 12, 4), 8);  // the central directory's size
  PoeLE(p, LeLE(registro + 16, 4), 8);  // and where it starts
  PoeLE(p, 0x07064b50, 4);
  PoeLE(p, 0, 4);
  PoeLE(p, static_cast<uint64_t>(posFim), 8);
  PoeLE(p, 1, 4);
  std::memcpy(p, registro, 22);
  if (::pwrite(fd.get(), novo, sizeof novo, posFim) != static_cast<ssize_t>(sizeof novo)) {
    erro = std::strerror(errno ? errno : ENOSPC);
    return false;
  }
  return true;
}

// The kept files a zip is written from, in their order in the list, each
// with its place there (the name of its link). Walked twice: to write the
// zip, then to check it.
class Guardados {
 public:
  virtual ~Guardados() = default;
  // From the first again; false with `erro` said when it cannot.
  virtual bool Inicia(std::string& erro) = 0;
  // 1 and the next kept file with its place, 0 past the last, -1 with
  // `erro` said when it cannot be read.
  virtual int Proximo(const ItemDaCopia*& item, size_t& indice, std::string& erro) = 0;
  // Past the last: whether what was walked is still what was meant.
  virtual bool Inteiros(std::string& erro) = 0;
};

class GuardadosNaMemoria final : public Guardados {
 public:
  explicit GuardadosNaMemoria(const std::vector<ItemDaCopia>& itens) : itens_(itens) {}
  bool Inicia(std::string&) override {
    proximo_ = 0;
    return true;
  }
  int Proximo(const ItemDaCopia*& item, size_t& indice, std::string&) override {
    while (proximo_ < itens_.size()) {
      indice = proximo_++;
      if (itens_[indice].tipo != ItemDaCopia::Substituido) continue;
      item = &itens_[indice];
      return 1;
    }
    return 0;
  }
  bool Inteiros(std::string&) override { return true; }

 private:
  const std::vector<ItemDaCopia>& itens_;
  size_t proximo_ = 0;
};

// Read from the run's list on disk, a line at a time, so that the items of
// a large tree are not held while the copy goes on; the list must still be
// the one written (its size and CRC), or the zip is not made.
class GuardadosDaLista final : public Guardados {
 public:
  GuardadosDaLista(const fs::path& lista, const MarcaDaLista& marca)
      : lista_(lista), marca_(marca) {}
  bool Inicia(std::string& erro) override {
    try {
      leitor_.emplace(lista_);
      lidos_ = 0;
      return true;
    } catch (const Falha& f) {
      erro = f.descricao();
      return false;
    }
  }
  int Proximo(const ItemDaCopia*& item, size_t& indice, std::string& erro) override {
    try {
      while (leitor_->Proximo(atual_)) {
        indice = lidos_++;
        if (atual_.tipo != ItemDaCopia::Substituido) continue;
        item = &atual_;
        return 1;
      }
      return 0;
    } catch (const Falha& f) {
      erro = f.descricao();
      return -1;
    }
  }
  bool Inteiros(std::string& erro) override {
    if (leitor_->Lida() == marca_) return true;
    erro = "a lista " + lista_.string() + " não é mais a que foi gravada";
    return false;
  }

 private:
  const fs::path lista_;
  const MarcaDaLista marca_;
  std::optional<LeitorDaListaDaCopia> leitor_;
  ItemDaCopia atual_;
  size_t lidos_ = 0;
};

// Reads the zip back whole, entry after entry (each CRC checked), and finds
// in it every kept file, each in its place: the zip was written in the
// list's order, so nothing needs to be held to match them.
bool ConfereZip(Guardados& guardados, const fs::path& zip, std::string& erro) {
  std::unique_ptr<void, int (*)(unzFile)> z(unzOpen64(zip.c_str()), unzClose);
  if (!z) {
    erro = "o arquivo não pôde ser lido de volta";
    return false;
  }
  if (!guardados.Inicia(erro)) return false;
  std::vector<char> bloco(256 << 10);
  const ItemDaCopia* item = nullptr;
  size_t indice = 0;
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
    const int proximo = guardados.Proximo(item, indice, erro);
    if (proximo < 0) return false;
    if (proximo == 0 || item->entrada != nome) {
      erro = std::string("a entrada ") + nome + " não é a esperada";
      return false;
    }
  }
  switch (guardados.Proximo(item, indice, erro)) {
    case 1:
      erro = "falta a entrada " + item->entrada;
      return false;
    case 0:
      return guardados.Inteiros(erro);
    default:
      return false;
  }
}

// Writes the kept files into a zip under a temporary name beside `zip`,
// checks it and gives it its name; false with `erro` said otherwise,
// leaving no zip.
bool Zipa(Guardados& guardados, const fs::path& pasta, const fs::path& zip, std::string& erro) {
  // Written entry after entry under a temporary name beside it and renamed
  // when whole, so a killed run leaves no zip that looks finished: only its
  // central directory stays in memory, a few dozen bytes per kept file,
  // however many the update replaces. Raw throughout: the archive is a host
  // file, opened, flushed and renamed by its host path.
  struct stat ja {};
  if (::lstat(zip.c_str(), &ja) == 0) {
    erro = std::strerror(EEXIST);
    return false;
  }
  if (!guardados.Inicia(erro)) return false;
  std::string temporario = zip.string() + ".XXXXXX";
  const int fdTemporario = ::mkstemp(temporario.data());
  if (fdTemporario < 0) {
    erro = std::strerror(errno);
    return false;
  }
  ::close(fdTemporario);
  zipFile z = zipOpen64(temporario.c_str(), APPEND_STATUS_CREATE);
  if (!z) {
    erro = "o arquivo não pôde ser criado";
    ::unlink(temporario.c_str());
    return false;
  }
  const auto desiste = [&](const std::string& texto) {
    zipClose(z, nullptr);
    ::unlink(temporario.c_str());
    erro = texto;
    return false;
  };
  // The kept files are web pages, mostly small: a larger block would only
  // sit in memory beside the central directory.
  std::vector<char> bloco(256 << 10);
  uint64_t entradas = 0;
  const ItemDaCopia* proximo = nullptr;
  size_t i = 0;
  for (;;) {
    const int lido = guardados.Proximo(proximo, i, erro);
    if (lido < 0) return desiste(erro);
    if (lido == 0) break;
    const ItemDaCopia& item = *proximo;
    ++entradas;
    const fs::path guardado = pasta / NomeNaPastaDeGuardados(i);
    Descritor origem(::open(guardado.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!origem.aberto() || ::fstat(origem.get(), &st) != 0)
      return desiste(std::string(std::strerror(errno)) + " (" + item.entrada + ")");
    zip_fileinfo info{};
    const time_t segundos = static_cast<time_t>(item.segundos);
    struct tm local {};
    if (::localtime_r(&segundos, &local)) {
      info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
      info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
      info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
      info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
      info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
      info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
    }
    info.external_fa = static_cast<uLong>(S_IFREG | item.modo) << 16;
    // Stored as before, made on Unix (the mode above), the name flagged as
    // UTF-8 where it is not plain ASCII; zip64 only for a file that needs it.
    const int zip64 = static_cast<uint64_t>(st.st_size) >= 0xffffffffULL ? 1 : 0;
    if (zipOpenNewFileInZip4_64(z, item.entrada.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0,
                                0, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                kFeitoNoUnix, NomeEmUtf8(item.entrada) ? kBitUtf8 : 0,
                                zip64) != ZIP_OK)
      return desiste("a entrada não pôde ser aberta (" + item.entrada + ")");
    for (;;) {
      const ssize_t n = ::read(origem.get(), bloco.data(), bloco.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return desiste(std::string(std::strerror(errno)) + " (" + item.entrada + ")");
      }
      if (zipWriteInFileInZip(z, bloco.data(), static_cast<unsigned>(n)) != ZIP_OK)
        return desiste("a escrita falhou (" + item.entrada + ")");
    }
    if (zipCloseFileInZip(z) != ZIP_OK) return desiste("a escrita falhou (" + item.entrada + ")");
  }
  if (zipClose(z, nullptr) != ZIP_OK) {
    ::unlink(temporario.c_str());
    erro = "a escrita falhou";
    return false;
  }
  if (entradas >= 0xffff && !CompletaFimZip64(temporario, entradas, erro)) {
    ::unlink(temporario.c_str());
    return false;
  }
  if (!guardados.Inteiros(erro) || !ConfereZip(guardados, temporario, erro)) {
    ::unlink(temporario.c_str());
    return false;
  }
  const int fd = ::open(temporario.c_str(), O_RDONLY | O_CLOEXEC);
  const bool descarregado = fd >= 0 && ::fsync(fd) == 0;
  const int erroDescarga = errno;
  if (fd >= 0) ::close(fd);
  if (!descarregado || ::rename(temporario.c_str(), zip.c_str()) != 0) {
    erro = std::strerror(descarregado ? errno : erroDescarga);
    ::unlink(temporario.c_str());
    return false;
  }
  DescarregaPastaSePuder(zip.parent_path());
  return true;
}

}  // namespace

std::vector<ItemDaCopia> ListaOQueACopiaMuda(SistemaArquivos& fso, const std::string& pastaPrograma,
                                             const Pasta& pacote) {
  Caminhada caminhada(fso, pastaPrograma);
  caminhada.Nivel(pacote, 0);
  // A member of a local object is not moved on return by itself; without std::move the vector
  // would be copied.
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
  GuardadosNaMemoria guardados(itens);
  return Zipa(guardados, pasta, zip, erro);
}

bool ZipaGuardados(const fs::path& lista, const MarcaDaLista& marca, const fs::path& pasta,
                   const fs::path& zip, std::string& erro) {
  GuardadosDaLista guardados(lista, marca);
  return Zipa(guardados, pasta, zip, erro);
}

void RemovePastaDeGuardados(const fs::path& pasta) {
  std::error_code ec;
  // With the error code, a failed removal throws nothing and is not reported. Where a kept file is
  // a hard link, only that name goes; the data remains while another name holds it.
  fs::remove_all(pasta, ec);
}

}  // namespace tavo
