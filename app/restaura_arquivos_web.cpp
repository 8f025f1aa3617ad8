#include "app/restaura_arquivos_web.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/descarga_pasta.h"
#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/temporarios_copia.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

using Zip = std::unique_ptr<void, int (*)(unzFile)>;

// Where one run's kept files are: its zip, or its folder of links.
struct Guardados {
  // Borrowed from the caller's vector, so the records must outlive the call to Prepara.
  const CopiaRegistrada* copia = nullptr;
  std::vector<ItemDaCopia> itens;
  Zip zip{nullptr, unzClose};
  // Entry name to its position in the zip, so that CopiaGuardado can jump to an entry without
  // searching the archive again.
  std::map<std::string, unz64_file_pos> posicoes;
  fs::path pastaDeLinks;
};

[[noreturn]] void NaoDa(const std::string& motivo) {
  Levanta(numero::DoPrograma, motivo);
}

void AbreZip(Guardados& g, const fs::path& zip) {
  g.zip.reset(unzOpen64(zip.c_str()));
  if (!g.zip) NaoDa("o zip dos arquivos web " + zip.filename().string() + " não pode ser lido");
  // The walk ends at the first result other than UNZ_OK; an entry it never reached is reported
  // later, when CopiaGuardado looks for its name.
  for (int r = unzGoToFirstFile(g.zip.get()); r == UNZ_OK; r = unzGoToNextFile(g.zip.get())) {
    char nome[4096] = {};
    unz64_file_pos pos{};
    // The size passed is one less than the buffer, which starts zeroed, so the name always ends in
    // a zero byte.
    if (unzGetCurrentFileInfo64(g.zip.get(), nullptr, nome, sizeof nome - 1, nullptr, 0, nullptr,
                                0) != UNZ_OK ||
        unzGetFilePos64(g.zip.get(), &pos) != UNZ_OK)
      NaoDa("o zip dos arquivos web " + zip.filename().string() + " está danificado");
    g.posicoes[nome] = pos;
  }
}

// Raw, this and the next: bytes into a prepared temporary's descriptor, whose owner, mode and times
// are set on it.
void EscreveTudo(int fd, const char* p, size_t n, const fs::path& destino) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) LevantaErroDoSistema(w < 0 ? errno : ENOSPC, destino.string());
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The kept bytes of item `i` of `g` into the open file `fd`.
void CopiaGuardado(Guardados& g, size_t i, int fd, const fs::path& destino) {
  const ItemDaCopia& item = g.itens[i];
  std::vector<char> bloco(1 << 20);
  if (g.zip) {
    const auto pos = g.posicoes.find(item.entrada);
    if (pos == g.posicoes.end() || unzGoToFilePos64(g.zip.get(), &pos->second) != UNZ_OK ||
        unzOpenCurrentFile(g.zip.get()) != UNZ_OK)
      NaoDa("falta " + item.entrada + " no zip dos arquivos web " + g.copia->web);
    int n;
    while ((n = unzReadCurrentFile(g.zip.get(), bloco.data(),
                                   static_cast<unsigned>(bloco.size()))) > 0)
      EscreveTudo(fd, bloco.data(), static_cast<size_t>(n), destino);
    // The close comes first in the test so that it runs even after a failed read. It is also where
    // minizip reports a CRC mismatch, once the entry has been read to its end.
    if (unzCloseCurrentFile(g.zip.get()) != UNZ_OK || n < 0)
      NaoDa("a entrada " + item.entrada + " do zip dos arquivos web " + g.copia->web +
            " está danificada");
    return;
  }
  // The link's name comes from the item's index in the run's list, so `itens` must keep the order
  // in which it was read.
  const fs::path link = g.pastaDeLinks / NomeNaPastaDeGuardados(i);
  Descritor origem(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
  if (!origem.aberto())
    NaoDa("o arquivo web guardado " + link.string() +
          " não pode ser lido: " + std::strerror(errno));
  for (;;) {
    const ssize_t n = ::read(origem.get(), bloco.data(), bloco.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      LevantaErroDoSistema(errno, link.string());
    }
    EscreveTudo(fd, bloco.data(), static_cast<size_t>(n), destino);
  }
}

}  // namespace

VoltaDosArquivosWeb::~VoltaDosArquivosWeb() {
  // Raw: host temporaries made beside their targets, never shown to the interface.
  for (const Reposto& r : repostos_)
    if (!r.temporario.empty()) ::unlink(r.temporario.c_str());
}

void VoltaDosArquivosWeb::Prepara(const fs::path& pastaBackup,
                                  const std::vector<const CopiaRegistrada*>& execucoes) {
  std::vector<Guardados> fontes;
  fontes.reserve(execucoes.size());
  // Per target path: the run and item whose state it goes back to.
  std::map<fs::path, std::pair<size_t, size_t>> finais;
  std::set<fs::path> pastas;
  for (const CopiaRegistrada* c : execucoes) {
    if (c->lista.empty()) continue;
    Guardados g;
    g.copia = c;
    g.itens = LeListaDaCopia(pastaBackup / c->lista);
    fontes.push_back(std::move(g));
    const size_t f = fontes.size() - 1;
    // Example: the newest run (f = 0) replaced a file that the run before it (f = 1) had created.
    // The entry ends as {1, i}, so the file is removed, not put back.
    for (size_t i = 0; i < fontes[f].itens.size(); ++i) {
      const ItemDaCopia& item = fontes[f].itens[i];
      if (item.tipo == ItemDaCopia::PastaCriada)
        pastas.insert(item.caminho);
      else
        finais[item.caminho] = {f, i};  // an older run, later here, wins
    }
  }
  for (Guardados& g : fontes) {
    const bool precisa = std::any_of(g.itens.begin(), g.itens.end(), [](const ItemDaCopia& i) {
      return i.tipo == ItemDaCopia::Substituido;
    });
    // A run that only created files or folders needs no kept bytes, so its zip or link folder may
    // be absent.
    if (!precisa) continue;
    std::error_code ec;
    if (!g.copia->web.empty() && fs::is_regular_file(pastaBackup / g.copia->web, ec))
      AbreZip(g, pastaBackup / g.copia->web);
    else if (!g.copia->guardados.empty() && fs::is_directory(pastaBackup / g.copia->guardados, ec))
      g.pastaDeLinks = pastaBackup / g.copia->guardados;
    else
      NaoDa("os arquivos web guardados pela execução de " + g.copia->momento +
            " não foram encontrados em " + pastaBackup.string());
  }

  std::map<dev_t, fs::path> sistemas;
  for (const auto& [destino, origem] : finais) {
    Guardados& g = fontes[origem.first];
    const ItemDaCopia& item = g.itens[origem.second];
    if (item.tipo == ItemDaCopia::ArquivoCriado) {
      aRemover_.push_back(destino);
      continue;
    }
    const fs::path pasta = destino.parent_path();
    std::error_code ec;
    if (!fs::is_directory(pasta, ec))
      NaoDa("a pasta " + pasta.string() + " de " + destino.filename().string() +
            " não existe mais");
    RemoveTemporariosAbandonados(pasta.string());
    Reposto r;
    r.destino = destino;
    Descritor fd;
    // Raw: a new temporary beside the target (O_EXCL), given the kept
    // owner, mode and times by descriptor, then one syncfs per file system.
    for (int tentativa = 0; !fd.aberto(); ++tentativa) {
      r.temporario = NomeTemporario(pasta.string());
      fd.Troca(::open(r.temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!fd.aberto() && (errno != EEXIST || tentativa == 100))
        LevantaErroDoSistema(errno, destino.string());
    }
    // Recorded before the contents are written, so that the destructor removes the temporary if a
    // later step throws.
    repostos_.push_back(r);
    CopiaGuardado(g, origem.second, fd.get(), destino);
    // The owner is set before the mode because a change of owner can clear the set-user-ID and
    // set-group-ID bits.
    if (::fchown(fd.get(), item.dono, item.grupo) != 0) {
      // Only the superuser may give a file away; otherwise it stays ours.
    }
    // Access and modification times both get the recorded time, set after the last write because
    // writing would change it.
    const struct timespec tempos[2] = {{item.segundos, item.nanossegundos},
                                       {item.segundos, item.nanossegundos}};
    if (::fchmod(fd.get(), item.modo & 07777) != 0 || ::futimens(fd.get(), tempos) != 0 ||
        fd.Fecha() != 0)
      LevantaErroDoSistema(errno, destino.string());
    struct stat st {};
    if (::stat(pasta.c_str(), &st) == 0) sistemas[st.st_dev] = pasta;
  }
  // Every prepared file on disk before any takes its place: one flush of
  // each file system, far cheaper than one per file.
  for (const auto& [dispositivo, pasta] : sistemas) {
    Descritor d(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.aberto() || ::syncfs(d.get()) != 0) LevantaErroDoSistema(errno, pasta.string());
  }
  pastas_.assign(pastas.begin(), pastas.end());
  // The deepest first, so that a folder is empty when its turn comes.
  std::sort(pastas_.begin(), pastas_.end(), [](const fs::path& a, const fs::path& b) {
    // A folder's path is longer than its parent's, which it contains: /a/b/c (6) goes before /a/b
    // (4).
    return a.string().size() > b.string().size();
  });
}

VoltaDosArquivosWeb::Resumo VoltaDosArquivosWeb::Aplica(std::vector<std::string>& falhas) {
  Resumo resumo;
  std::set<fs::path> tocadas;
  // Raw: each prepared file takes its target's place in one rename, and a
  // failure is told in the system's words; the interface copies instead.
  for (Reposto& r : repostos_) {
    if (::rename(r.temporario.c_str(), r.destino.c_str()) != 0) {
      falhas.push_back(r.destino.string() + ": " + std::strerror(errno));
      continue;
    }
    r.temporario.clear();
    tocadas.insert(r.destino.parent_path());
    ++resumo.repostos;
  }
  // Raw: host paths the run recorded, removed only if still no folder, each failure in the system's
  // words.
  for (const fs::path& arquivo : aRemover_) {
    struct stat st {};
    if (::lstat(arquivo.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlink(arquivo.c_str()) != 0) {
      falhas.push_back(arquivo.string() + ": " + std::strerror(errno));
      continue;
    }
    tocadas.insert(arquivo.parent_path());
    ++resumo.removidos;
  }
  for (const fs::path& pasta : pastas_) {
    // A folder that holds something else now stays.
    if (::rmdir(pasta.c_str()) == 0) {
      tocadas.insert(pasta.parent_path());
      ++resumo.pastasRemovidas;
    }
  }
  for (const fs::path& pasta : tocadas) DescarregaPastaSePuder(pasta);
  return resumo;
}

}  // namespace tavo
