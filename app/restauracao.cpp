#include "app/restauracao.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/copias_registradas.h"
#include "app/diario_atualizacao.h"
#include "app/falha_nao_tratada.h"
#include "app/linha_andamento.h"
#include "app/lista_copias.h"
#include "app/mascara_senha.h"
#include "app/mensagens_guardadas.h"
#include "app/processos_com_arquivo.h"
#include "app/restaura_arquivos_web.h"
#include "app/servicos_reais.h"
#include "app/tela_com_diario.h"
#include "backup/nome_copia.h"
#include "dbupdate/conexao.h"
#include "dbupdate/integridade_banco.h"
#include "dbupdate/versao_banco.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/descarga_pasta.h"
#include "platform/descritor.h"
#include "platform/falha.h"
#include "platform/relogio.h"
#include "platform/texto.h"
#include "platform/trava_atualizacao.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Why the restore stops; the current database is as it was.
struct NaoRestaurado {
  std::string motivo;
};

std::string Erro(int erro) {
  return std::strerror(erro);
}

// The Windows folder of the database, for the paths the provider resolves.
std::string PastaDoBancoWindows() {
  const std::string banco = kCaminhoBanco;
  return banco.substr(0, banco.rfind('\\'));
}

bool ArquivoDeBackup(const fs::directory_entry& e) {
  const std::string nome = e.path().filename().string();
  std::error_code ec;
  return e.is_regular_file(ec) && EhNomeDeCopiaDoBanco(nome);
}

// The archive chosen, the run that made it (its line in the index, -1 when
// no run recorded it) and how it was chosen, for the operator.
struct Escolha {
  fs::path arquivo;
  int registro = -1;
  std::string como;
};

fs::path MaisNovaDaPasta(const fs::path& pasta) {
  std::error_code ec;
  fs::path maisNovo;
  fs::file_time_type quando{};
  for (const auto& e : fs::directory_iterator(pasta, ec)) {
    if (!ArquivoDeBackup(e)) continue;
    std::error_code ecTempo;
    const auto t = e.last_write_time(ecTempo);
    if (ecTempo) continue;
    if (maisNovo.empty() || t > quando || (t == quando && e.path() > maisNovo)) {
      maisNovo = e.path();
      quando = t;
    }
  }
  if (maisNovo.empty())
    throw NaoRestaurado{std::string("não há cópia de segurança (DADOS_*.zip) em ") + kPastaBackup +
                        "."};
  return maisNovo;
}

// Which line of the index names this file (by identity), if any.
int RegistroDoArquivo(const CopiasRegistradas& indice, const fs::path& arquivo) {
  uint64_t d = 0, i = 0;
  if (!IdentidadeDoArquivo(arquivo, d, i)) return -1;
  const auto& copias = indice.copias();
  for (size_t n = 0; n < copias.size(); ++n)
    if (copias[n].dispositivo == d && copias[n].inode == i &&
        copias[n].arquivo == arquivo.filename().string() &&
        fs::equivalent(indice.pasta() / copias[n].arquivo, arquivo))
      return static_cast<int>(n);
  return -1;
}

// The archive the operator named (a name of the backup folder, a path, or
// the number of a backup in the list of --copias); without one, the backup
// of the most recent run that changed something and was not undone since.
Escolha EscolheArquivo(SistemaArquivos& fso, const CopiasRegistradas& indice,
                       const std::string& dado) {
  const fs::path pasta = fso.CaminhoHost(kPastaBackup);
  Escolha escolha;
  if (!dado.empty() && dado.find_first_not_of("0123456789") == std::string::npos) {
    const std::vector<CopiaDaLista> lista = ListaDeCopias(indice);
    const unsigned long n = std::strtoul(dado.c_str(), nullptr, 10);
    if (n == 0 || n > lista.size())
      throw NaoRestaurado{"não há a cópia " + dado + " na lista de --copias (há " +
                          std::to_string(lista.size()) + ")."};
    escolha.arquivo = lista[n - 1].arquivo;
    escolha.registro = lista[n - 1].registro;
    escolha.como = "a cópia " + dado + " da lista";
    return escolha;
  }
  if (!dado.empty()) {
    fs::path caminho;
    if (dado.find_first_of("/\\") == std::string::npos)
      caminho = pasta / dado;  // a name of the backup folder
    else if (dado.size() > 2 && dado[1] == ':')
      caminho = fso.CaminhoHost(dado);  // a Windows path, through the drive map
    else
      caminho = dado;
    std::error_code ec;
    if (!fs::is_regular_file(caminho, ec))
      throw NaoRestaurado{"o arquivo " + caminho.string() + " não foi encontrado."};
    escolha.arquivo = caminho;
    escolha.registro = RegistroDoArquivo(indice, caminho);
    escolha.como = "a cópia indicada";
    return escolha;
  }
  const auto& copias = indice.copias();
  for (int n = static_cast<int>(copias.size()) - 1; n >= 0; --n) {
    const CopiaRegistrada& c = copias[static_cast<size_t>(n)];
    std::error_code ec;
    if (!c.Mudou() || !c.desfeita.empty() || c.arquivo.empty() ||
        !fs::is_regular_file(pasta / c.arquivo, ec))
      continue;
    escolha.arquivo = pasta / c.arquivo;
    escolha.registro = n;
    escolha.como = "a cópia da execução mais recente que mudou algo (" + c.momento + ")";
    return escolha;
  }
  escolha.arquivo = MaisNovaDaPasta(pasta);
  escolha.registro = RegistroDoArquivo(indice, escolha.arquivo);
  escolha.como = "a cópia mais recente da pasta";
  return escolha;
}

constexpr const char* kPrefixoTemporario = ".restauracao-";

// The unpacked database: a file without a name in the database's folder
// while it is written, so that a restore killed then leaves nothing; named
// only for the check and the rename (a name a killed restore leaves there
// is removed by the next one, under the lock). Whatever the check's
// connection made beside it (-wal, -shm) goes with it.
// Raw throughout: an unnamed file (O_TMPFILE) named by linkat only once it
// is flushed, which the interface has no counterpart for.
class ArquivoTemporario {
 public:
  explicit ArquivoTemporario(const fs::path& pasta) : pasta_(pasta) {
    descritor_ = ::open(pasta.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (descritor_ >= 0) return;
    // A file system without unnamed files: named from the start.
    std::string modelo =
        (pasta / (std::string(kNomeArquivoBanco) + kPrefixoTemporario + "XXXXXX")).string();
    descritor_ = ::mkostemp(modelo.data(), O_CLOEXEC);
    if (descritor_ < 0)
      throw NaoRestaurado{"não foi possível criar o arquivo temporário em " + pasta.string() +
                          ": " + Erro(errno) + "."};
    caminho_ = modelo;
  }
  ~ArquivoTemporario() {
    if (descritor_ >= 0) ::close(descritor_);
    if (!caminho_.empty()) {
      for (const char* sufixo : {"-wal", "-shm", "-journal"})
        ::unlink((caminho_.string() + sufixo).c_str());
      if (!colocado_) ::unlink(caminho_.c_str());
    }
  }
  ArquivoTemporario(const ArquivoTemporario&) = delete;
  ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;

  int descritor() const { return descritor_; }
  const fs::path& caminho() const { return caminho_; }
  // Flushed to disk, then given a name of its own.
  void Fecha() {
    if (::fsync(descritor_) != 0)
      throw NaoRestaurado{
          "não foi possível gravar o arquivo "
          "temporário: " +
          Erro(errno) + "."};
    if (caminho_.empty()) {
      char proc[40];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", descritor_);
      for (int tentativa = 0; caminho_.empty(); ++tentativa) {
        const fs::path nome =
            pasta_ / (std::string(kNomeArquivoBanco) + kPrefixoTemporario + NomeAleatorio());
        if (::linkat(AT_FDCWD, proc, AT_FDCWD, nome.c_str(), AT_SYMLINK_FOLLOW) == 0)
          caminho_ = nome;
        else if (errno != EEXIST || tentativa > 100)
          throw NaoRestaurado{"não foi possível dar nome ao arquivo restaurado: " + Erro(errno) +
                              "."};
      }
    }
    const int fd = descritor_;
    descritor_ = -1;
    if (::close(fd) != 0)
      throw NaoRestaurado{"não foi possível gravar " + caminho_.string() + ": " + Erro(errno) +
                          "."};
  }
  // Put in the database's place: its name is the database's now.
  void Colocado() { colocado_ = true; }
  // Removes what the check's connection made beside it, before the rename.
  void TiraArquivosDoMotor() {
    for (const char* sufixo : {"-wal", "-shm", "-journal"})
      ::unlink((caminho_.string() + sufixo).c_str());
  }

 private:
  static std::string NomeAleatorio() {
    static const char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string nome;
    std::ifstream aleatorio("/dev/urandom", std::ios::binary);
    for (int i = 0; i < 6; ++i) {
      unsigned char c = 0;
      aleatorio.read(reinterpret_cast<char*>(&c), 1);
      nome += letras[c % (sizeof letras - 1)];
    }
    return nome;
  }

  fs::path pasta_;
  int descritor_ = -1;
  fs::path caminho_;
  bool colocado_ = false;
};

// What a killed restore left beside the database: its named temporary and
// the engine's files beside it. Called under the lock, so none is in use.
// Raw: the restore's own temporaries, found by name in the host folder.
void RemoveRestosDeRestauracao(const fs::path& pasta) {
  const std::string prefixo = std::string(kNomeArquivoBanco) + kPrefixoTemporario;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec)) {
    std::error_code ecTipo;
    if (e.path().filename().string().rfind(prefixo, 0) == 0 && e.is_regular_file(ecTipo))
      ::unlink(e.path().c_str());
  }
}

// Raw: into the unnamed temporary's descriptor.
void Escreve(int fd, const char* dados, size_t n, const fs::path& destino) {
  while (n > 0) {
    const ssize_t escrito = ::write(fd, dados, n);
    if (escrito < 0 && errno == EINTR) continue;
    if (escrito <= 0)
      throw NaoRestaurado{"não foi possível gravar " + destino.string() + ": " +
                          Erro(escrito < 0 ? errno : ENOSPC) + "."};
    dados += escrito;
    n -= static_cast<size_t>(escrito);
  }
}

// Room the unpacked database must leave free on its file system beyond its
// own size, for the web application's writes meanwhile: 10 %, at least
// 64 MiB, as the check before an update asks for a backup.
uint64_t Margem(uint64_t tamanho) {
  return std::max<uint64_t>(tamanho / 10, uint64_t{64} << 20);
}

// Unpacks the archive's one entry into `destino`, its CRC checked. Before a
// byte is written the entry's declared size (and the margin) must fit in
// the free space; no more than the declared size is ever written. The
// bytes written are told to `andamento`, whose amount is gone when this
// returns.
void Desempacota(const fs::path& arquivo, const fs::path& pastaDoBanco,
                 std::unique_ptr<ArquivoTemporario>& destino, Andamento& andamento) {
  struct Termina {
    Andamento& andamento;
    ~Termina() { andamento.Termina(); }
  } termina{andamento};
  const std::string nome = arquivo.filename().string();
  std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(arquivo.c_str()), unzClose);
  if (!zip) throw NaoRestaurado{"o arquivo " + nome + " não é um arquivo zip que possa ser lido."};
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry != 1 ||
      unzGoToFirstFile(zip.get()) != UNZ_OK)
    throw NaoRestaurado{"o arquivo " + nome + " não é uma cópia de segurança: deveria guardar só " +
                        kNomeArquivoBanco + "."};
  unz_file_info64 info{};
  char entrada[512] = {};
  if (unzGetCurrentFileInfo64(zip.get(), &info, entrada, sizeof entrada - 1, nullptr, 0, nullptr,
                              0) != UNZ_OK ||
      UCase(entrada) != UCase(kNomeArquivoBanco))
    throw NaoRestaurado{"o arquivo " + nome + " não é uma cópia de segurança: deveria guardar " +
                        kNomeArquivoBanco + "."};
  const uint64_t declarado = info.uncompressed_size;
  struct statvfs livre {};
  // Raw: the interface has no free space to tell.
  if (::statvfs(pastaDoBanco.c_str(), &livre) == 0) {
    const uint64_t disponivel = static_cast<uint64_t>(livre.f_bavail) * livre.f_frsize;
    if (declarado + Margem(declarado) > disponivel)
      throw NaoRestaurado{"não há espaço para restaurar " + nome + " em " + pastaDoBanco.string() +
                          ": o banco guardado tem " + TamanhoLegivel(declarado) +
                          ", com a margem são precisos " +
                          TamanhoLegivel(declarado + Margem(declarado)) + " e há " +
                          TamanhoLegivel(disponivel) + " livres."};
  }
  if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
    throw NaoRestaurado{"a entrada " + std::string(entrada) + " de " + nome +
                        " não pode ser aberta."};
  destino = std::make_unique<ArquivoTemporario>(pastaDoBanco);
  std::vector<char> buffer(1 << 20);
  uint64_t total = 0;
  while (true) {
    const int n =
        unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      unzCloseCurrentFile(zip.get());
      throw NaoRestaurado{"o arquivo " + nome + " está danificado (erro " + std::to_string(n) +
                          " ao descompactar)."};
    }
    if (n == 0) break;
    if (total + static_cast<uint64_t>(n) > declarado) {
      unzCloseCurrentFile(zip.get());
      throw NaoRestaurado{"o arquivo " + nome +
                          " está danificado: o conteúdo passa do tamanho registrado."};
    }
    Escreve(destino->descritor(), buffer.data(), static_cast<size_t>(n), pastaDoBanco);
    total += static_cast<uint64_t>(n);
    andamento.Bytes(total, info.uncompressed_size);
  }
  const int fim = unzCloseCurrentFile(zip.get());
  if (fim == UNZ_CRCERROR)
    throw NaoRestaurado{"o arquivo " + nome + " está danificado: o CRC do conteúdo não confere."};
  if (fim != UNZ_OK || total != declarado)
    throw NaoRestaurado{"o arquivo " + nome +
                        " está danificado: o conteúdo não tem o tamanho "
                        "registrado."};
}

// Opens the unpacked file as the program opens the database, reads the
// version it holds and quick_checks it.
std::string ConfereBanco(ServicosReais& servicos, const fs::path& temporario) {
  MensagensGuardadas mensagens;
  Programa p(servicos.fso, servicos.provedor, servicos.relogio, mensagens);
  p.banco.modo = ModoAcesso::SoLeitura;
  p.banco.quandoNaoAbre = QuandoNaoAbre::LevantaFalha;
  p.pastaPrograma = servicos.pastaPrograma;
  p.banco.senha = servicos.SenhaBanco();
  p.CaminhoBanco = PastaDoBancoWindows() + "\\" + temporario.filename().string();
  std::string versao;
  try {
    versao = LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err);
    AbreConexao(p.banco, p.Err, p.CaminhoBanco);
    const std::string resultado = ResultadoQuickCheck(p.banco.provedor, *p.banco.Conexao);
    FechaConexao(p.banco);
    if (!IntegridadeOk(resultado))
      throw NaoRestaurado{
          "o banco guardado na cópia não passa no PRAGMA quick_check: " + resultado + "."};
  } catch (const Falha& falha) {
    if (p.banco.naoAbriu)
      throw NaoRestaurado{"o banco guardado na cópia não abre com a senha configurada: " +
                          falha.descricao()};
    throw NaoRestaurado{"o banco guardado na cópia não pode ser lido: " + falha.descricao()};
  }
  return versao;
}

std::string Data(const Relogio& relogio) {
  const DataHora h = HoraLocal(relogio.Agora());
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d%02d%04d-%02d%02d%02d", h.dia, h.mes, h.ano, h.hora,
                h.minuto, h.segundo);
  return texto;
}

// The database moves aside under a name that is still free, and the
// restored file takes its name in one rename, so that the database's name
// never stands for nothing or for half a file.
std::string ColocaNoLugar(ArquivoTemporario& restaurado, const fs::path& banco,
                          const Relogio& relogio) {
  const fs::path pasta = banco.parent_path();
  std::string aoLado;
  // Raw: the old database kept by a hard link, with its owner and mode
  // given to the restored file, which takes its name in one rename.
  struct stat atual {};
  if (::lstat(banco.c_str(), &atual) == 0) {
    // The restored file is the web application's database again: the same
    // owner and permissions as the one it replaces.
    if (::chmod(restaurado.caminho().c_str(), atual.st_mode & 07777) != 0 ||
        (::chown(restaurado.caminho().c_str(), atual.st_uid, atual.st_gid) != 0 && errno != EPERM))
      throw NaoRestaurado{"não foi possível dar ao arquivo restaurado as permissões do banco: " +
                          Erro(errno) + "."};
    const std::string base = std::string(kNomeArquivoBanco) + ".antes-restauracao-" + Data(relogio);
    for (int n = 1;; ++n) {
      aoLado = n == 1 ? base : base + "-" + std::to_string(n);
      if (::link(banco.c_str(), (pasta / aoLado).c_str()) == 0) break;
      if (errno != EEXIST || n > 99)
        throw NaoRestaurado{"não foi possível guardar o banco atual como " + aoLado + ": " +
                            Erro(errno) + "."};
    }
  } else if (errno != ENOENT) {
    throw NaoRestaurado{"o banco atual não pode ser lido: " + Erro(errno) + "."};
  }
  if (::rename(restaurado.caminho().c_str(), banco.c_str()) != 0) {
    const int erro = errno;
    if (!aoLado.empty()) ::unlink((pasta / aoLado).c_str());
    throw NaoRestaurado{
        "não foi possível pôr o arquivo restaurado no lugar do banco: " + Erro(erro) + "."};
  }
  restaurado.Colocado();
  DescarregaPastaSePuder(pasta);
  return aoLado;
}

std::string Restaura(ServicosReais& servicos, const std::string& dado, DiarioAtualizacao& diario,
                     Andamento& andamento) {
  const fs::path banco = servicos.fso.CaminhoHost(kCaminhoBanco);
  std::optional<TravaAtualizacao> trava;
  try {
    trava = TravaAtualizacao::Tenta(banco);
  } catch (const Falha& falha) {
    throw NaoRestaurado{falha.descricao()};
  }
  if (!trava)
    throw NaoRestaurado{"outra atualização deste banco está em andamento; nada foi mudado."};
  RemoveRestosDeRestauracao(banco.parent_path());

  // A rollback journal left beside the database belongs to the file that
  // is there now; the engine would play it into the restored one.
  for (const char* sufixo : {"-journal", "-wal"}) {
    std::error_code ec;
    const fs::path diarioDoBanco = banco.string() + sufixo;
    if (fs::exists(diarioDoBanco, ec) && fs::file_size(diarioDoBanco, ec) > 0)
      throw NaoRestaurado{"há uma transação pendente no banco (" +
                          diarioDoBanco.filename().string() +
                          "): feche o aplicativo web e tente de novo."};
  }
  // A program that has the database open would go on reading and writing
  // the file that is moved aside, or mix its shared memory into the
  // restored one.
  const auto abertos = ProcessosComArquivoAberto(
      {banco, banco.string() + "-wal", banco.string() + "-shm", banco.string() + "-journal"});
  if (!abertos.empty())
    throw NaoRestaurado{"o banco está aberto por outro(s) processo(s): " +
                        DescreveProcessos(abertos) + "; feche o aplicativo web e tente de novo."};

  const fs::path pastaBackup = servicos.fso.CaminhoHost(kPastaBackup);
  CopiasRegistradas indice = CopiasRegistradas::Le(pastaBackup);
  indice.SegueRenomeacoes();
  const Escolha escolha = EscolheArquivo(servicos.fso, indice, dado);
  const fs::path& arquivo = escolha.arquivo;
  diario.Registra("restauração",
                  "cópia escolhida: " + arquivo.string() + " (" + escolha.como + ")");

  std::unique_ptr<ArquivoTemporario> temporario;
  Desempacota(arquivo, banco.parent_path(), temporario, andamento);
  temporario->Fecha();
  const std::string versao = ConfereBanco(servicos, temporario->caminho());
  temporario->TiraArquivosDoMotor();

  // The web files as they were before that run and every later one not
  // yet undone, each prepared beside its target before anything changes.
  std::vector<const CopiaRegistrada*> desfazer;
  if (escolha.registro >= 0)
    for (int n = static_cast<int>(indice.copias().size()) - 1; n >= escolha.registro; --n)
      if (indice.copias()[static_cast<size_t>(n)].desfeita.empty())
        desfazer.push_back(&indice.copias()[static_cast<size_t>(n)]);
  VoltaDosArquivosWeb web;
  try {
    web.Prepara(pastaBackup, desfazer);
  } catch (const Falha& falha) {
    throw NaoRestaurado{"os arquivos web não podem ser postos de volta: " + falha.descricao()};
  }

  const std::string aoLado = ColocaNoLugar(*temporario, banco, servicos.relogio);
  std::vector<std::string> falhas;
  const VoltaDosArquivosWeb::Resumo resumo = web.Aplica(falhas);
  const DataHora agora = HoraLocal(servicos.relogio.Agora());
  for (const CopiaRegistrada* c : desfazer)
    const_cast<CopiaRegistrada*>(c)->desfeita = TextoData(agora) + " " + TextoHora(agora);
  if (!desfazer.empty()) {
    try {
      indice.Grava();
    } catch (const Falha& falha) {
      falhas.push_back(falha.descricao());
    }
  }

  std::string texto = std::string("Banco ") + kCaminhoBanco + " restaurado da cópia " +
                      arquivo.filename().string() + " (versão " + versao + ").";
  if (!aoLado.empty())
    texto += " O banco anterior ficou em " + PastaDoBancoWindows() + "\\" + aoLado + ".";
  if (escolha.registro < 0)
    texto +=
        " Nenhuma execução registrou arquivos web com esta cópia: os arquivos web não "
        "foram mudados.";
  else if (web.Vazia() && falhas.empty())
    texto += " As execuções desfeitas não mudaram arquivos web.";
  else
    texto += " Arquivos web: " + std::to_string(resumo.repostos) + " posto(s) de volta, " +
             std::to_string(resumo.removidos) + " criado(s) pela atualização removido(s), " +
             std::to_string(resumo.pastasRemovidas) + " pasta(s) criada(s) removida(s).";
  for (const std::string& f : falhas) texto += " Não foi possível concluir: " + f + ".";
  diario.Registra("restauração", escolha.como + ": " + arquivo.filename().string());
  return texto;
}

}  // namespace

int ExecutaRestauracao(const std::string& arquivo) {
  MensagensGuardadas mensagens;
  std::unique_ptr<ServicosReais> servicos = MontaServicosReaisOuAvisa(mensagens);
  if (!servicos) {
    std::fprintf(stderr, "AtualizaTavo: %s\n", MascaraSenhaConfigurada(mensagens.ultima).c_str());
    return kStatusFalha;
  }
  DiarioAtualizacao diario(servicos->fso, servicos->relogio, servicos->SenhaBanco());
  RegistraInicio(diario, "restauração", servicos->pastaPrograma);
  auto NaoFeito = [&](std::string motivo) {
    if (!motivo.empty() && motivo.back() != '.') motivo += '.';
    const std::string texto =
        "Não foi possível restaurar: " + motivo + " O banco atual não foi mudado.";
    diario.Registra("restauração", texto);
    std::fprintf(stderr, "AtualizaTavo: %s\n", MascaraSenhaConfigurada(texto).c_str());
  };
  int status = kStatusSucesso;
  // A refusal says why in the restore's own words; any other failure is
  // one nothing handled, told as the program's one policy tells it. Either
  // comes before the restored file takes the database's place.
  const bool concluida = ExecutaAvisandoFalha(mensagens, FaseDaFalha::Inicio, [&] {
    try {
      // How far the unpacking has come, on standard error.
      LinhaDeAndamento andamento(stderr);
      const std::string feito = Restaura(*servicos, arquivo, diario, andamento);
      diario.Registra("restauração", feito);
      std::printf("%s\n", MascaraSenhaConfigurada(feito).c_str());
    } catch (const NaoRestaurado& nao) {
      NaoFeito(nao.motivo);
      status = kStatusFalha;
    }
  });
  if (!concluida) {
    NaoFeito(mensagens.ultima);
    status = kStatusFalha;
  }
  std::fflush(stdout);
  RegistraFim(diario, status,
              status == kStatusSucesso ? "banco restaurado" : "nada foi restaurado");
  return status;
}

}  // namespace tavo
