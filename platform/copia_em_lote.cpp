#include "platform/copia_em_lote.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/copia_atomica.h"
#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/numeros_falha.h"
#include "platform/sistema_arquivos.h"
#include "platform/temporarios_copia.h"
#include "platform/texto.h"

namespace tavo {
namespace {

constexpr size_t kNenhuma = std::numeric_limits<size_t>::max();
constexpr unsigned long kSemTemporario = std::numeric_limits<unsigned long>::max();

[[noreturn]] void ArquivoNaoEncontrado(const std::string& caminho) {
  Levanta(numero::ArquivoNaoEncontrado, "Arquivo não encontrado: " + caminho);
}
[[noreturn]] void CaminhoNaoEncontrado(const std::string& caminho) {
  Levanta(numero::CaminhoNaoEncontrado, "Caminho não encontrado: " + caminho);
}
[[noreturn]] void PermissaoNegada(const std::string& caminho) {
  Levanta(numero::PermissaoNegada, "Permissão negada: " + caminho);
}

// A package folder the copies read from. The workers open it for each run
// of copies they take from it, so that the descriptors open at once stay a
// few per thread however many folders the tree has.
struct PastaOrigem {
  std::string host;
  std::string windows;  // as the enumeration wrote it, without a final separator
};

// An entry a copy of the batch made in a target folder, under its name in
// upper case: its spelling, and the last copy handed over onto it.
struct EntradaAlvo {
  std::string nome;
  size_t entregue = kNenhuma;
};

// A name a target folder held before the batch, inside its folder's text
// (see PastaAlvo), and the last copy handed over onto it.
struct NomeListado {
  size_t chave;      // where its upper-case form starts in the text
  uint32_t tamanho;  // of that form and of the spelling alike: UCase keeps the length
  size_t entregue = kNenhuma;
};

// A target folder, as the batch first saw it. A large tree keeps these to
// the end of the batch, one name per file it replaces or creates, so each
// listed name is held once, packed, and each new name is one entry of
// `novos`.
struct PastaAlvo {
  std::string host;
  std::string windows;  // ending in "\"
  // Its entries before the batch, for finding names without regard to
  // letter case: for each, its upper-case form and its spelling, each ended
  // by a NUL, one after the other in `texto`, and `listados` sorted by that
  // form and then by the spelling, so that the first of a form is its first
  // spelling in byte order.
  std::string texto;
  std::vector<NomeListado> listados;
  // The names the copies make that the listing did not have, by upper case.
  std::unordered_map<std::string, EntradaAlvo> novos;

  std::string_view Chave(const NomeListado& n) const { return {texto.data() + n.chave, n.tamanho}; }
  const char* Grafia(const NomeListado& n) const { return texto.data() + n.chave + n.tamanho + 1; }
  std::string_view Nome(const NomeListado& n) const { return {Grafia(n), n.tamanho}; }

  // The first listed name of that upper-case form, or null.
  NomeListado* PrimeiroListado(std::string_view chave) {
    const auto it =
        std::lower_bound(listados.begin(), listados.end(), chave,
                         [&](const NomeListado& n, std::string_view c) { return Chave(n) < c; });
    return it != listados.end() && Chave(*it) == chave ? &*it : nullptr;
  }
  // From the first of its form, the listed name spelt as `nome`, or null.
  NomeListado* ComoListado(NomeListado* primeiro, std::string_view nome) {
    const std::string_view chave = Chave(*primeiro);
    for (NomeListado* n = primeiro; n != listados.data() + listados.size() && Chave(*n) == chave;
         ++n)
      if (Nome(*n) == nome) return n;
    return nullptr;
  }
};

// One per file until the batch ends: the folders and the other spelling
// are pointers into what the batch keeps anyway.
struct Tarefa {
  PastaOrigem* origem = nullptr;
  PastaAlvo* alvo = nullptr;
  std::string nome;  // the source's name; the target's name as the program writes it
  // The entry it takes where the case found on disk differs; null when it
  // is `nome`.
  const char* outraGrafia = nullptr;
  // The number of its temporary (temporarios_copia.h) once written: a name
  // for each of a hundred thousand copies would be held to the end.
  unsigned long temporario = kSemTemporario;
  size_t substituidaPor = kNenhuma;  // a later copy onto the same entry
  mode_t modoAnterior = 0;
  bool anteriorSomenteLeitura = false;
  bool temAnterior = false;  // a file stood where the copy goes when it was written
  // Whether an entry of that name may stand there: the folder's listing or
  // an earlier copy of the batch has it. When neither does, the target is
  // new and is not looked up again.
  bool talvezExista = true;
  bool feita = false;
  std::exception_ptr falha;

  const char* nomeAlvo() const { return outraGrafia ? outraGrafia : nome.c_str(); }
  bool TemTemporario() const { return temporario != kSemTemporario; }
  std::string Temporario() const { return NomeDoTemporario(temporario); }
  std::string OrigemWindows() const { return origem->windows + "\\" + nome; }
  std::string AlvoWindows() const { return alvo->windows + nome; }
};

// Copies handed over one after another from one source folder into one
// target folder: the workers take them in runs, each preferring a folder
// no other worker is writing into, since creating names in one folder is
// serialised by the kernel.
struct Grupo {
  const PastaOrigem* origem;
  const PastaAlvo* alvo;
  size_t proxima;  // the first copy not yet taken
  size_t fim;      // one past the last copy handed over
  unsigned ocupantes = 0;
};

void LeListagem(int fd, PastaAlvo& pasta) {
  const int copia = ::dup(fd);
  DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
  if (!d) {
    const int erro = errno;
    if (copia >= 0) ::close(copia);
    LevantaErroDoSistema(erro, pasta.windows);
  }
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
      const int erro = errno;
      ::closedir(d);
      if (erro) LevantaErroDoSistema(erro, pasta.windows);
      break;
    }
    const std::string_view nome(e->d_name);
    if (nome == "." || nome == "..") continue;
    pasta.listados.push_back({pasta.texto.size(), static_cast<uint32_t>(nome.size())});
    pasta.texto += UCase(nome);
    pasta.texto += '\0';
    pasta.texto += nome;
    pasta.texto += '\0';
  }
  std::sort(pasta.listados.begin(), pasta.listados.end(),
            [&](const NomeListado& a, const NomeListado& b) {
              const std::string_view ca = pasta.Chave(a), cb = pasta.Chave(b);
              return ca != cb ? ca < cb : pasta.Nome(a) < pasta.Nome(b);
            });
  // Kept to the end of the batch: without the room left by their growth.
  pasta.texto.shrink_to_fit();
  pasta.listados.shrink_to_fit();
}

// Opens a folder for a run of copies; a folder that is gone fails as the
// path it stands for.
int AbrePasta(const std::string& host, int modo, const std::string& windows) {
  const int fd = ::open(host.c_str(), modo | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) CaminhoNaoEncontrado(windows);
    LevantaErroDoSistema(errno, windows);
  }
  return fd;
}

// The source opened for reading. Its access time is left alone where the
// process may (the owner or the superuser), which spares a write of its
// inode for every file of a freshly unpacked package.
int AbreOrigem(int pasta, const char* nome) {
  static std::atomic<bool> semAcesso{true};
  const int abertura = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (semAcesso.load(std::memory_order_relaxed)) {
    const int fd = ::openat(pasta, nome, abertura | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    semAcesso.store(false, std::memory_order_relaxed);
  }
  return ::openat(pasta, nome, abertura);
}

class LoteDisco final : public LoteCopias {
 public:
  explicit LoteDisco(SistemaArquivos& fso) : fso_(fso) {}

  ~LoteDisco() override {
    // Dropped without Conclui (a failure elsewhere unwinds): what is in
    // place stays, the rest leaves no temporary behind.
    if (!concluido_) Encerra(nullptr);
  }

  void Acompanha(const std::string& pasta) override {
    const std::string host = fso_.CaminhoHost(pasta).string();
    struct stat e;
    if (::stat(host.c_str(), &e) != 0) LevantaErroDoSistema(errno, pasta);
    if (sistemas_.count(e.st_dev)) return;
    const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) LevantaErroDoSistema(errno, pasta);
    sistemas_[e.st_dev].fd.Troca(fd);
    sistemas_[e.st_dev].windows = pasta;
  }

  void Copia(const std::string& origem, const std::string& pastaDestino) override {
    if (Falhou()) return;
    Tarefa t;
    size_t* entregue = nullptr;
    try {
      const size_t barra = origem.find_last_of("\\/");
      if (barra == std::string::npos) ArquivoNaoEncontrado(origem);
      t.nome = origem.substr(barra + 1);
      t.origem = Origem(origem.substr(0, barra));
      PastaAlvo& alvo = Alvo(pastaDestino);
      t.alvo = atual_;
      std::string chave = UCase(t.nome);
      if (NomeListado* primeiro = alvo.PrimeiroListado(chave)) {
        // As spelt in the listing, or the first spelling of it there.
        NomeListado* listado = alvo.ComoListado(primeiro, t.nome);
        if (!listado) {
          listado = primeiro;
          t.outraGrafia = alvo.Grafia(*primeiro);
        }
        entregue = &listado->entregue;
      } else if (const auto it = alvo.novos.find(chave); it != alvo.novos.end()) {
        // A second source name that differs only in case lands on the
        // entry the first one made.
        if (it->second.nome != t.nome) t.outraGrafia = it->second.nome.c_str();
        entregue = &it->second.entregue;
      } else {
        t.talvezExista = false;
        entregue =
            &alvo.novos.emplace(std::move(chave), EntradaAlvo{t.nome}).first->second.entregue;
      }
    } catch (...) {
      t.falha = std::current_exception();
      t.feita = true;
    }
    std::lock_guard<std::mutex> l(m_);
    const size_t indice = tarefas_.size();
    if (!t.falha) {
      if (*entregue != kNenhuma) tarefas_[*entregue].substituidaPor = indice;
      *entregue = indice;
      if (!grupos_.empty() && grupos_.back().fim == indice && grupos_.back().origem == t.origem &&
          grupos_.back().alvo == t.alvo)
        ++grupos_.back().fim;
      else
        grupos_.push_back({t.origem, t.alvo, indice, indice + 1});
      tarefas_.push_back(std::move(t));
      if (fios_.empty()) Inicia();
      trabalho_.notify_one();
    } else {
      tarefas_.push_back(std::move(t));
      Termina(indice);
    }
  }

  size_t Feitas() override {
    std::lock_guard<std::mutex> l(m_);
    return emOrdem_;
  }

  bool Falhou() override {
    std::lock_guard<std::mutex> l(m_);
    return primeiraFalha_ != kNenhuma || erroColocacao_;
  }

  void Espera(std::chrono::milliseconds prazo) override {
    std::unique_lock<std::mutex> l(m_);
    progresso_.wait_for(l, prazo, [&] { return Parado(); });
  }

  ConclusaoLote Conclui(const std::function<void()>& aoEsperar) override {
    Encerra(&aoEsperar);
    std::lock_guard<std::mutex> l(m_);
    ConclusaoLote r;
    r.colocadas = colocadas_;
    if (erroColocacao_)
      r.falha = erroColocacao_;
    else if (colocadas_ < tarefas_.size())
      r.falha = tarefas_[colocadas_].falha;
    else
      r.falha = falhaFinal_;
    return r;
  }

 private:
  // With the lock held: nothing is left to wait for (every copy handed
  // over is written) or nothing more will be placed (a failure).
  bool Parado() const {
    return concluidas_ == tarefas_.size() || primeiraFalha_ != kNenhuma || erroColocacao_;
  }

  PastaOrigem* Origem(const std::string& windows) {
    if (origem_ && origem_->windows == windows) return origem_;
    auto p = std::make_unique<PastaOrigem>();
    p->windows = windows;
    p->host = fso_.CaminhoHost(windows).string();
    // A folder that cannot be opened fails its first copy here, before
    // any worker gets to it.
    const Descritor aberta(AbrePasta(p->host, O_PATH, windows));
    origens_.push_back(std::move(p));
    origem_ = origens_.back().get();
    return origem_;
  }

  PastaAlvo& Alvo(const std::string& pastaDestino) {
    std::string windows = pastaDestino;
    if (windows.empty() || (windows.back() != '\\' && windows.back() != '/')) windows += '\\';
    if (atual_ && atual_->windows == windows) return *atual_;
    auto& p = alvos_[windows];
    if (!p) {
      p = std::make_unique<PastaAlvo>();
      p->windows = windows;
      p->host = fso_.CaminhoHost(windows).string();
    }
    atual_ = p.get();
    // What a killed copy left there goes first.
    temporarios_.RemoveUmaVez(p->host);
    Descritor fd;
    try {
      fd.Troca(AbrePasta(p->host, O_RDONLY, pastaDestino));
    } catch (...) {
      atual_ = nullptr;
      throw;
    }
    if (p->listados.empty() && p->novos.empty()) LeListagem(fd.get(), *p);
    struct stat e;
    if (::fstat(fd.get(), &e) == 0 && !sistemas_.count(e.st_dev)) {
      const int copia = ::dup(fd.get());
      if (copia >= 0) {
        sistemas_[e.st_dev].fd.Troca(copia);
        sistemas_[e.st_dev].windows = windows;
      }
    }
    return *p;
  }

  void Inicia() {
    const unsigned n = FiosDaCopia();
    for (unsigned i = 0; i < n; ++i) fios_.emplace_back([this] { Trabalha(); });
    colocador_ = std::thread([this] { Coloca(); });
    descarregador_ = std::thread([this] { Descarrega(); });
  }

  // Waits for every copy, lets the placing thread finish (the copies up to
  // the first failure in place, the other temporaries removed, the last
  // flush), then stops the threads. `aoEsperar` runs every 50 ms meanwhile.
  void Encerra(const std::function<void()>* aoEsperar) {
    std::unique_lock<std::mutex> l(m_);
    if (!colocador_.joinable()) {
      l.unlock();
      Inicia();
      l.lock();
    }
    const auto espera = [&](auto pronto) {
      while (!pronto()) {
        progresso_.wait_for(l, std::chrono::milliseconds(50), pronto);
        if (aoEsperar && *aoEsperar && !pronto()) {
          l.unlock();
          (*aoEsperar)();
          l.lock();
        }
      }
    };
    espera([&] { return concluidas_ == tarefas_.size(); });
    encerrando_ = true;
    colocacao_.notify_all();
    descarga_.notify_all();
    espera([&] { return terminado_; });
    parar_ = true;
    trabalho_.notify_all();
    l.unlock();
    for (std::thread& f : fios_) f.join();
    fios_.clear();
    colocador_.join();
    descarregador_.join();
    concluido_ = true;
  }

  // With the lock held: copy `i` is written (or failed).
  void Termina(size_t i) {
    Tarefa& t = tarefas_[i];
    t.feita = true;
    ++concluidas_;
    const bool primeira = t.falha && primeiraFalha_ == kNenhuma;
    if (t.falha && i < primeiraFalha_) primeiraFalha_ = i;
    const size_t antes = emOrdem_;
    while (emOrdem_ < tarefas_.size() && tarefas_[emOrdem_].feita && !tarefas_[emOrdem_].falha)
      ++emOrdem_;
    if (emOrdem_ != antes) descarga_.notify_one();
    // Whoever waits does so for the end or a failure, not for each copy.
    if (primeira || concluidas_ == tarefas_.size()) progresso_.notify_all();
  }

  // With the lock held: the next run of copies to write, from the oldest
  // group that no worker is in, else from the oldest with copies left.
  // Runs are short enough for several workers to share a large folder.
  Grupo* ProximoGrupo() {
    while (grupos_.size() > 1 && grupos_.front().proxima == grupos_.front().fim &&
           grupos_.front().ocupantes == 0)
      grupos_.pop_front();
    Grupo* compartilhado = nullptr;
    for (Grupo& g : grupos_) {
      if (g.proxima == g.fim) continue;
      if (g.ocupantes == 0) return &g;
      if (!compartilhado) compartilhado = &g;
    }
    return compartilhado;
  }

  // The descriptors of the folders of a worker's current run.
  struct PastasAbertas {
    const PastaOrigem* origem = nullptr;
    const PastaAlvo* alvo = nullptr;
    Descritor fdOrigem;
    Descritor fdAlvo;
  };

  void Trabalha() {
    PastasAbertas abertas;
    std::vector<std::pair<size_t, Tarefa*>> pedaco;
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      Grupo* g = nullptr;
      trabalho_.wait(l, [&] { return parar_ || (g = ProximoGrupo()) != nullptr; });
      if (!g) return;
      const size_t n = std::min(kPedaco, g->fim - g->proxima);
      pedaco.clear();
      for (size_t i = g->proxima; i < g->proxima + n; ++i) pedaco.emplace_back(i, &tarefas_[i]);
      g->proxima += n;
      ++g->ocupantes;
      // After a failure only the copies before it matter.
      const size_t falha = primeiraFalha_;
      l.unlock();
      for (auto [i, t] : pedaco) {
        if (i > falha) continue;
        try {
          Escreve(*t, abertas);
        } catch (...) {
          t->falha = std::current_exception();
        }
      }
      l.lock();
      for (auto [i, t] : pedaco) Termina(i);
      // Held while it was in it, the group was kept in the queue.
      --g->ocupantes;
    }
  }

  void Escreve(Tarefa& t, PastasAbertas& abertas) {
    if (abertas.origem != t.origem) {
      abertas.origem = nullptr;
      abertas.fdOrigem.Troca(AbrePasta(t.origem->host, O_PATH, t.origem->windows));
      abertas.origem = t.origem;
    }
    if (abertas.alvo != t.alvo) {
      abertas.alvo = nullptr;
      abertas.fdAlvo.Troca(AbrePasta(t.alvo->host, O_PATH, t.alvo->windows));
      abertas.alvo = t.alvo;
    }
    Descritor fonte(AbreOrigem(abertas.fdOrigem.get(), t.nome.c_str()));
    if (!fonte.aberto()) {
      if (errno == ENOENT || errno == ENOTDIR) ArquivoNaoEncontrado(t.OrigemWindows());
      LevantaErroDoSistema(errno, t.OrigemWindows());
    }
    struct stat estado;
    if (::fstat(fonte.get(), &estado) != 0) LevantaErroDoSistema(errno, t.OrigemWindows());
    if (S_ISDIR(estado.st_mode)) ArquivoNaoEncontrado(t.OrigemWindows());
    // A pipe or a device would never end or never fill.
    if (!S_ISREG(estado.st_mode)) PermissaoNegada(t.OrigemWindows());

    const int pasta = abertas.fdAlvo.get();
    struct stat anterior;
    bool temAnterior = false;
    if (!t.talvezExista) {
    } else if (::fstatat(pasta, t.nomeAlvo(), &anterior, AT_SYMLINK_NOFOLLOW) == 0) {
      temAnterior = true;
      t.temAnterior = true;
      // A link is judged by what it points at; a dangling one is simply
      // replaced.
      struct stat apontado;
      if (S_ISLNK(anterior.st_mode) && ::fstatat(pasta, t.nomeAlvo(), &apontado, 0) == 0)
        anterior = apontado;
      if (S_ISDIR(anterior.st_mode)) PermissaoNegada(t.AlvoWindows());
      t.modoAnterior = anterior.st_mode & 07777;
      t.anteriorSomenteLeitura = !S_ISLNK(anterior.st_mode) && (anterior.st_mode & S_IWUSR) == 0;
    } else if (errno != ENOENT) {
      LevantaErroDoSistema(errno, t.AlvoWindows());
    }

    Descritor para;
    for (int tentativa = 0; !para.aberto(); ++tentativa) {
      t.temporario = NumeroDeTemporario();
      para.Troca(::openat(pasta, t.Temporario().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          estado.st_mode & 0777));
      if (!para.aberto() && (errno != EEXIST || tentativa == 100)) {
        t.temporario = kSemTemporario;
        LevantaErroDoSistema(errno, t.AlvoWindows());
      }
    }
    try {
      EscreveCopia(fonte.get(), estado, para.get(), temAnterior ? &anterior : nullptr,
                   t.OrigemWindows(), t.AlvoWindows());
      if (para.Fecha() != 0) LevantaErroDoSistema(errno, t.AlvoWindows());
    } catch (...) {
      ::unlinkat(pasta, t.Temporario().c_str(), 0);
      t.temporario = kSemTemporario;
      throw;
    }
  }
  // The target folder the placing thread renames in, open for a run of
  // copies into it; -1 when it cannot be opened (full paths are used then).
  struct PastaDaColocacao {
    const PastaAlvo* alvo = nullptr;
    Descritor fd;

    int De(const PastaAlvo& pasta) {
      if (alvo != &pasta) {
        fd.Troca(::open(pasta.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        alvo = &pasta;
      }
      return fd.get();
    }
  };

  // Puts the copy in place, or, when a later copy of the batch takes the
  // same entry, only takes its temporary away.
  static void PoeNoLugar(const Tarefa& t, bool substituida, PastaDaColocacao& aberta) {
    if (!t.TemTemporario()) return;
    int pasta = aberta.De(*t.alvo);
    std::string temporario = t.Temporario();
    std::string alvo = t.nomeAlvo();
    if (pasta < 0) {
      pasta = AT_FDCWD;
      temporario = t.alvo->host + "/" + temporario;
      alvo = t.alvo->host + "/" + alvo;
    }
    if (substituida) {
      ::unlinkat(pasta, temporario.c_str(), 0);
      return;
    }
    // The file it replaces has its attributes cleared first, as a copy
    // over a read-only file asks.
    if (t.anteriorSomenteLeitura &&
        ::fchmodat(pasta, alvo.c_str(), t.modoAnterior | S_IWUSR, 0) != 0 && errno != ENOENT) {
      const int erro = errno;
      ::unlinkat(pasta, temporario.c_str(), 0);
      LevantaErroDoSistema(erro, t.AlvoWindows());
    }
    if (::renameat(pasta, temporario.c_str(), pasta, alvo.c_str()) != 0) {
      const int erro = errno;
      ::unlinkat(pasta, temporario.c_str(), 0);
      LevantaErroDoSistema(erro, t.AlvoWindows());
    }
  }

  // A copy of a round of placing, and what placing it did.
  enum class Feito : uint8_t { Nada, Apagado, Novo, Trocado };
  struct Colocacao {
    const Tarefa* t;
    bool substituida;
    Feito feito = Feito::Nada;
  };

  // Runs `passo` on each copy of rodada[0, ate), several threads at once,
  // each taking the run of copies of one target folder in their order; a
  // false from `passo` stops every thread before its next copy.
  template <typename Passo>
  static void PorPastas(std::vector<Colocacao>& rodada, size_t ate, Passo passo) {
    std::vector<std::pair<size_t, size_t>> corridas;
    for (size_t i = 0; i < ate; ++i)
      if (i == 0 || rodada[i].t->alvo != rodada[i - 1].t->alvo)
        corridas.emplace_back(i, i + 1);
      else
        corridas.back().second = i + 1;
    std::atomic<size_t> proxima{0};
    std::atomic<bool> parar{false};
    const auto trabalha = [&] {
      PastaDaColocacao aberta;
      for (size_t c; !parar.load(std::memory_order_relaxed) && (c = proxima++) < corridas.size();)
        for (size_t i = corridas[c].first; i < corridas[c].second; ++i) {
          if (parar.load(std::memory_order_relaxed)) return;
          if (!passo(rodada[i], aberta)) {
            parar = true;
            return;
          }
        }
    };
    const size_t n = std::min<size_t>(FiosDaCopia(), corridas.size());
    std::vector<std::thread> fios;
    for (size_t k = 1; k < n; ++k) fios.emplace_back(trabalha);
    trabalha();
    for (std::thread& f : fios) f.join();
  }

  // Puts one copy in place so that it can be undone: a new target by a
  // rename, a file it replaces exchanged with the temporary, which then
  // holds the old file until the round is in place. False when it could
  // not (nothing changed then).
  static bool ColocaReversivel(Colocacao& c, PastaDaColocacao& aberta) {
    const Tarefa& t = *c.t;
    if (!t.TemTemporario()) {
      c.feito = Feito::Apagado;
      return true;
    }
    const int pasta = aberta.De(*t.alvo);
    if (pasta < 0) return false;
    if (c.substituida) {
      ::unlinkat(pasta, t.Temporario().c_str(), 0);
      c.feito = Feito::Apagado;
      return true;
    }
    if (!t.temAnterior) {
      if (::renameat(pasta, t.Temporario().c_str(), pasta, t.nomeAlvo()) != 0) return false;
      c.feito = Feito::Novo;
      return true;
    }
    if (t.anteriorSomenteLeitura &&
        ::fchmodat(pasta, t.nomeAlvo(), t.modoAnterior | S_IWUSR, 0) != 0)
      return false;
    if (::renameat2(pasta, t.Temporario().c_str(), pasta, t.nomeAlvo(), RENAME_EXCHANGE) != 0) {
      if (t.anteriorSomenteLeitura) ::fchmodat(pasta, t.nomeAlvo(), t.modoAnterior, 0);
      return false;
    }
    c.feito = Feito::Trocado;
    return true;
  }

  static void Desfaz(Colocacao& c, PastaDaColocacao& aberta) {
    const Tarefa& t = *c.t;
    const int pasta = aberta.De(*t.alvo);
    if (c.feito == Feito::Novo) {
      ::renameat(pasta, t.nomeAlvo(), pasta, t.Temporario().c_str());
    } else if (c.feito == Feito::Trocado) {
      ::renameat2(pasta, t.Temporario().c_str(), pasta, t.nomeAlvo(), RENAME_EXCHANGE);
      if (t.anteriorSomenteLeitura) ::fchmodat(pasta, t.nomeAlvo(), t.modoAnterior, 0);
    } else {
      return;
    }
    c.feito = Feito::Nada;
  }

  // Places a round's copies as renaming them one after another in order
  // would: those before the first that cannot be placed are in place, and
  // it and those after it are not. A round of many copies in several
  // folders is placed on several threads, a folder's run on each, by
  // renames that can be undone; when one fails, those after it are undone
  // and the rest goes one by one, as before, to fail where it fails.
  // Gives how many are in place and the failure.
  std::pair<size_t, std::exception_ptr> ColocaRodada(std::vector<Colocacao>& rodada,
                                                     PastaDaColocacao& aberta) {
    size_t j = 0;
    if (rodada.size() >= kRodadaEmParalelo) {
      PorPastas(rodada, rodada.size(), ColocaReversivel);
      while (j < rodada.size() && rodada[j].feito != Feito::Nada) ++j;
      for (size_t i = j + 1; i < rodada.size(); ++i) Desfaz(rodada[i], aberta);
    }
    std::exception_ptr erro;
    for (; j < rodada.size(); ++j) {
      try {
        PoeNoLugar(*rodada[j].t, rodada[j].substituida, aberta);
      } catch (...) {
        erro = std::current_exception();
        break;
      }
    }
    // The files the exchanged copies replaced go now that they are in place.
    PorPastas(rodada, j, [](Colocacao& c, PastaDaColocacao& pasta) {
      if (c.feito == Feito::Trocado) ::unlinkat(pasta.De(*c.t->alvo), c.t->Temporario().c_str(), 0);
      return true;
    });
    return {j, erro};
  }

  // Every file system the batch wrote to, flushed; the first failure.
  std::exception_ptr Sincroniza() {
    std::exception_ptr falha;
    for (auto& [dispositivo, sistema] : sistemas_) {
      if (::syncfs(sistema.fd.get()) != 0 && !falha) {
        try {
          LevantaErroDoSistema(errno, sistema.windows);
        } catch (...) {
          falha = std::current_exception();
        }
      }
    }
    return falha;
  }

  // The flushing thread. While copies are written it flushes the file
  // systems (syncfs) again and again, rounds about 50 ms apart at the
  // least (each costs a commit of the journal), so the disk works all along;
  // a round that returns vouches for the copies written without a gap
  // before it began. A failure to flush stops the placing there.
  void Descarrega() {
    std::unique_lock<std::mutex> l(m_);
    auto ultimaRodada = std::chrono::steady_clock::now() - kEntreRodadas;
    for (;;) {
      descarga_.wait(
          l, [&] { return fimDaDescarga_ || (emOrdem_ > descarregadas_ && !erroColocacao_); });
      if (fimDaDescarga_) return;
      if (!encerrando_) {
        l.unlock();
        std::this_thread::sleep_until(ultimaRodada + kEntreRodadas);
        l.lock();
      }
      const size_t marca = emOrdem_;
      l.unlock();
      ultimaRodada = std::chrono::steady_clock::now();
      std::exception_ptr erro = Sincroniza();
      l.lock();
      if (erro) {
        if (!erroColocacao_) erroColocacao_ = erro;
      } else {
        descarregadas_ = std::max(descarregadas_, marca);
      }
      colocacao_.notify_all();
    }
  }

  // The placing thread. It gives the copies whose bytes a flush has put on
  // disk their names, in order, while the next flush runs, so that little
  // is left for the end. A failure to rename stops the placing there. When
  // the batch ends it places up to the first failure, removes every other
  // temporary and flushes once more, for the names themselves.
  void Coloca() {
    PastaDaColocacao aberta;
    std::unique_lock<std::mutex> l(m_);
    const auto fim = [&] {
      return erroColocacao_ || (encerrando_ && concluidas_ == tarefas_.size() &&
                                descarregadas_ >= emOrdem_ && colocadas_ >= descarregadas_);
    };
    for (;;) {
      colocacao_.wait(l, [&] { return fim() || descarregadas_ > colocadas_; });
      if (fim()) break;
      const size_t ate = descarregadas_;
      std::vector<Colocacao> rodada;
      for (size_t i = colocadas_; i < ate; ++i)
        rodada.push_back({&tarefas_[i], tarefas_[i].substituidaPor < ate});
      l.unlock();
      auto [postas, erro] = ColocaRodada(rodada, aberta);
      l.lock();
      colocadas_ += postas;
      if (erro && !erroColocacao_) erroColocacao_ = erro;
      progresso_.notify_all();
    }
    fimDaDescarga_ = true;
    descarga_.notify_all();
    std::vector<std::string> restos;
    for (size_t i = colocadas_; i < tarefas_.size(); ++i)
      if (tarefas_[i].TemTemporario())
        restos.push_back(tarefas_[i].alvo->host + "/" + tarefas_[i].Temporario());
    l.unlock();
    for (const std::string& resto : restos) ::unlink(resto.c_str());
    std::exception_ptr falha = Sincroniza();
    l.lock();
    falhaFinal_ = falha;
    terminado_ = true;
    progresso_.notify_all();
  }

  static constexpr auto kEntreRodadas = std::chrono::milliseconds(50);
  // Copies a worker takes at once from a group.
  static constexpr size_t kPedaco = 16;
  // Rounds of fewer copies are placed by this thread alone.
  static constexpr size_t kRodadaEmParalelo = 256;

  SistemaArquivos& fso_;
  TemporariosAbandonados temporarios_;
  // The folders every copy of the batch points into, kept to its end.
  std::vector<std::unique_ptr<PastaOrigem>> origens_;
  PastaOrigem* origem_ = nullptr;
  PastaAlvo* atual_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<PastaAlvo>> alvos_;
  // One open folder of each file system written to, named for failures.
  struct SistemaTocado {
    Descritor fd;
    std::string windows;
  };
  std::map<dev_t, SistemaTocado> sistemas_;
  bool concluido_ = false;

  std::mutex m_;
  std::condition_variable trabalho_;
  std::condition_variable colocacao_;
  std::condition_variable descarga_;
  std::condition_variable progresso_;
  std::vector<std::thread> fios_;
  std::thread colocador_;
  std::thread descarregador_;
  // Each copy handed over, in order, where it stays until the batch ends
  // (a deque: no element moves as it grows, and no allocation of its own).
  std::deque<Tarefa> tarefas_;
  // The copies handed over, by runs of one folder, oldest first; a group
  // leaves once every copy in it is taken and no worker is in it.
  std::deque<Grupo> grupos_;
  size_t concluidas_ = 0;
  size_t emOrdem_ = 0;
  size_t primeiraFalha_ = kNenhuma;
  size_t colocadas_ = 0;
  // The copies, from the first on, whose bytes a flush has put on disk.
  size_t descarregadas_ = 0;
  bool fimDaDescarga_ = false;
  std::exception_ptr erroColocacao_;
  std::exception_ptr falhaFinal_;
  bool encerrando_ = false;
  bool terminado_ = false;
  bool parar_ = false;
};

}  // namespace

unsigned FiosDaCopia() {
  cpu_set_t conjunto;
  unsigned n = 0;
  if (::sched_getaffinity(0, sizeof conjunto, &conjunto) == 0)
    n = static_cast<unsigned>(CPU_COUNT(&conjunto));
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::clamp(n, 2u, 32u);
}

std::unique_ptr<LoteCopias> LoteCopiasDisco(SistemaArquivos& fso) {
  return std::make_unique<LoteDisco>(fso);
}

}  // namespace tavo
