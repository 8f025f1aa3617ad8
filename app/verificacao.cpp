#include "app/verificacao.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/caixa_sem_tela.h"
#include "app/falha_nao_tratada.h"
#include "app/impedimentos_gravacao.h"
#include "app/inicializacao.h"
#include "app/mascara_senha.h"
#include "app/mensagens_guardadas.h"
#include "app/servicos_reais.h"
#include "backup/biblioteca_kit.h"
#include "backup/mod_add_zip.h"
#include "dbupdate/atualizacao_interrompida.h"
#include "dbupdate/conexao.h"
#include "dbupdate/integridade_banco.h"
#include "dbupdate/linhas_nunca_executadas.h"
#include "dbupdate/nome_seguro.h"
#include "dbupdate/script_da_versao.h"
#include "dbupdate/versao_banco.h"
#include "dbupdate/versoes_pendentes.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/trava_atualizacao.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Room the backup needs besides the database's own size: the archive of an
// encrypted database is as large as the file, and the folder should not be
// left full after it.
constexpr uintmax_t kMargemMinima = 64ull << 20;
// Percentage of the database size; it outgrows kMargemMinima only above about 640 MiB.
constexpr uintmax_t kMargemPercentual = 10;

// Message texts carry CR LF; a finding is one line.
std::string UmaLinha(const std::string& texto) {
  // The pair goes first: "a\r\nb" becomes "a b", where replacing the single characters first would
  // leave two spaces.
  std::string linha = Replace(Replace(texto, "\r\n", " "), "\n", " ");
  return Replace(linha, "\r", " ");
}

// 1610612736 gives "1,5 GiB"; anything below 1 MiB is written as exact bytes, such as "2048
// bytes".
std::string Tamanho(uintmax_t bytes) {
  char texto[64];
  if (bytes >= (1ull << 30))
    std::snprintf(texto, sizeof texto, "%.1f GiB", static_cast<double>(bytes) / (1ull << 30));
  else if (bytes >= (1ull << 20))
    std::snprintf(texto, sizeof texto, "%.1f MiB", static_cast<double>(bytes) / (1ull << 20));
  else
    std::snprintf(texto, sizeof texto, "%ju bytes", bytes);
  std::string s = texto;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

class Verificacao {
 public:
  // Both arguments are held by reference, so the list and the options must outlive this object.
  Verificacao(std::vector<Achado>& achados, const OpcoesVerificacao& opcoes)
      : achados_(achados), opcoes_(opcoes) {}

  int Executa();

 private:
  void Linha(TipoAchado tipo, const std::string& texto) {
    achados_.push_back({tipo, UmaLinha(texto)});
  }
  void Ok(const std::string& texto) { Linha(TipoAchado::Ok, texto); }
  void Aviso(const std::string& texto) { Linha(TipoAchado::Aviso, texto); }
  // Blocking findings must go through here: one added with Linha alone would not be counted, and
  // Verifica could still return kVerificacaoSemImpedimento.
  void Impede(const std::string& texto) {
    ++impedimentos_;
    Linha(TipoAchado::Impede, texto);
  }
  // Gives back the status so that a caller can record the reason and leave in one return
  // statement; impedimentos_ is not touched.
  int NaoVerificado(const std::string& texto) {
    Linha(TipoAchado::Erro, texto);
    return kVerificacaoNaoFeita;
  }

  int Verifica();

  bool LeControle();
  void VersoesPendentes(const std::string& instalada);
  void Script(const std::string& linha);
  void IntegridadeDoBanco();
  void BibliotecasDoKit();
  void EspacoParaBackup();
  void RaizWeb();
  void PastaDaRaizWeb(const std::string& pastaWeb, const std::string& pastaNoPacote);
  void Trava();
  void Gravacao();
  void LinhasDoScript(const std::string& caminho, const std::string& nome);

  std::vector<Achado>& achados_;
  const OpcoesVerificacao& opcoes_;
  int impedimentos_ = 0;
  // Filled only when the caller brought no services. It and janela_ are declared before p_, which
  // is built from them, so that p_ is destroyed first.
  std::unique_ptr<ServicosReais> servicos_;
  MensagensGuardadas janela_;
  std::unique_ptr<Programa> p_;
  bool controleLido_ = false;
  fs::path bancoHost_;
  int arquivosDaRaiz_ = 0;
  // The installed label, once read; empty when it could not be.
  std::string instalada_;
};

// A failure none of the findings handled stops the check under the
// program's one policy; its box's text is the last line before the result.
int Verificacao::Executa() {
  int status = kVerificacaoNaoFeita;
  if (ExecutaAvisandoFalha(janela_, FaseDaFalha::Inicio, [&] { status = Verifica(); }))
    return status;
  return NaoVerificado(janela_.ultima);
}

int Verificacao::Verifica() {
  ServicosReais* servicos = opcoes_.servicos;
  if (!servicos) {
    servicos_ = MontaServicosReaisOuAvisa(janela_);
    if (!servicos_) return NaoVerificado(janela_.ultima);
    servicos = servicos_.get();
  }
  p_ = std::make_unique<Programa>(servicos->fso, servicos->provedor, servicos->relogio, janela_);
  p_->banco.modo = ModoAcesso::SoLeitura;
  p_->banco.quandoNaoAbre = QuandoNaoAbre::LevantaFalha;
  p_->pastaPrograma = servicos->pastaPrograma;
  p_->banco.senha = servicos->SenhaBanco();

  controleLido_ = LeControle();

  const std::string caminhoBanco = kCaminhoBanco;
  bancoHost_ = p_->Fso.CaminhoHost(caminhoBanco);
  std::error_code ec;
  if (!fs::is_regular_file(bancoHost_, ec))
    return NaoVerificado("O banco de dados " + caminhoBanco + " não foi encontrado (" +
                         bancoHost_.string() + ").");

  std::string instalada;
  try {
    instalada = LeVersaoBanco(p_->banco, p_->CaminhoBanco, p_->Err);
  } catch (const Falha& falha) {
    // The update would show the box and end there; the check cannot go on.
    if (p_->banco.naoAbriu)
      return NaoVerificado(TextoConexaoNaoAbre(p_->CaminhoBanco, falha.descricao()));
    // The update reads the same label to name its backup: it would stop
    // right there.
    Impede("A versão instalada não pode ser lida: " + falha.descricao());
  }
  if (!instalada.empty()) Ok("Versão instalada: " + instalada + ".");
  instalada_ = instalada;
  {
    const std::vector<std::string> interrupcao =
        AtualizacaoInterrompida(p_->Fso, p_->pastaPrograma, instalada);
    if (!interrupcao.empty()) {
      std::string texto;
      for (const std::string& parte : interrupcao) texto += (texto.empty() ? "" : " ") + parte;
      Aviso(texto);
    }
  }

  if (controleLido_ && !instalada.empty()) VersoesPendentes(instalada);
  BibliotecasDoKit();
  EspacoParaBackup();
  RaizWeb();
  Gravacao();
  IntegridadeDoBanco();
  Trava();
  return impedimentos_ == 0 ? kVerificacaoSemImpedimento : kVerificacaoComImpedimento;
}

bool Verificacao::LeControle() {
  CaixaSemTela banner;
  try {
    LeControleDoPacote(*p_, banner);
  } catch (const Falha& falha) {
    // In the words of the box the update's load would show.
    Impede("Pacote em " + p_->pastaPrograma + ": " +
           TextoFalhaNaoTratada(FaseDaFalha::Inicio, falha.numero(), falha.descricao()));
    return false;
  }
  Ok("Pacote em " + p_->pastaPrograma + ": " + banner.Texto() + ".");
  return true;
}

void Verificacao::VersoesPendentes(const std::string& instalada) {
  // The sequence's own walk of the list: what it would run, and where it
  // would stop.
  int16_t atual = 0;
  try {
    atual = NumeroDaVersao(instalada);
  } catch (const Falha& falha) {
    Impede("O número da versão instalada " + instalada +
           " não pode ser lido: " + falha.descricao());
    return;
  }
  const VersoesAPlicar pendentes = ListaVersoesPendentes(p_->Versoes, 0, atual);
  // Scripts that come up before an unreadable line are still checked, since the update would reach
  // them first.
  for (const std::string& linha : pendentes.linhas) Script(linha);
  if (pendentes.paraEmIlegivel) {
    Impede("A linha '" + pendentes.ilegivel + "' de " + kArquivoControle +
           " não é uma versão: " + pendentes.motivo + "; a atualização pararia nela.");
    return;
  }
  // An empty list means an up-to-date database only because the unreadable case has already
  // returned: a walk that stops at its first line also leaves the list empty.
  if (pendentes.linhas.empty()) Ok("Nenhuma versão pendente: o banco já está na versão do pacote.");
}

void Verificacao::Script(const std::string& linha) {
  const ScriptDaVersao script = ScriptDaVersao::DaLinha(linha);
  const std::string nome = script.Nome();
  // Tested before the path is built, so a name that leads out of the package folder is neither
  // looked up nor opened.
  if (!script.Seguro()) {
    Impede("Versão pendente " + linha + ": o nome do script (" + NomeLegivel(nome) +
           ") não é um arquivo da pasta do pacote; a atualização pararia nesta versão.");
    return;
  }
  const std::string caminho = script.Caminho(p_->pastaPrograma);
  if (!p_->Fso.FileExists(caminho)) {
    Impede("Versão pendente " + linha + ": o script " + nome +
           " não foi encontrado; a atualização pararia nesta versão.");
    return;
  }
  // Read to its end, as the runner will; O_NOATIME where the kernel allows
  // it, so that not even the access time moves. Raw: the interface's reader
  // moves the access time, and the finding quotes the system's own words.
  const fs::path host = p_->Fso.CaminhoHost(caminho);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  // Linux refuses O_NOATIME with EPERM when the process neither owns the file nor has the
  // privilege for it. Only that error earns a second try; others are reported as they are.
  if (fd < 0 && errno == EPERM) fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  int erro = fd < 0 ? errno : 0;
  uintmax_t bytes = 0;
  if (fd >= 0) {
    char buffer[65536];
    // A read of 0 is the end of the file and leaves erro at 0, so an empty script passes as "0
    // bytes". The error is saved at once because close may change errno.
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) erro = errno;
      if (n <= 0) break;
      bytes += static_cast<uintmax_t>(n);
    }
    ::close(fd);
  }
  if (erro != 0) {
    Impede("Versão pendente " + linha + ": o script " + nome + " não pode ser lido (" +
           std::strerror(erro) + "); a atualização pararia nesta versão.");
    return;
  }
  Ok("Versão pendente " + linha + ": script " + nome + " presente e legível (" + Tamanho(bytes) +
     ").");
  LinhasDoScript(caminho, nome);
  // This warning comes on top of the Ok finding and does not block: it concerns what an
  // interruption would leave behind, not whether the update can start.
  if (VersaoControlaTransacao(p_->Fso, p_->pastaPrograma, linha))
    Aviso("Versão pendente " + linha + ": o script " + nome +
          " controla as próprias transações (BEGIN/COMMIT, ou VACUUM/PRAGMA/ATTACH); uma "
          "interrupção no meio dele não pode ser desfeita.");
}

// Lines the runner's rules will never run: after a truly empty line, or
// after the last GO. The update says nothing of them and records the
// version as applied.
void Verificacao::LinhasDoScript(const std::string& caminho, const std::string& nome) {
  // This second pass goes through the text reader and can fail where the plain byte read
  // succeeded; the blocking finding then follows the Ok already recorded for the same script.
  try {
    std::unique_ptr<LeitorTexto> leitor = p_->Fso.OpenTextFile(caminho);
    const LinhasNuncaExecutadas linhas = ProcuraLinhasNuncaExecutadas(*leitor);
    leitor->Close();
    for (const std::string& texto : DescreveLinhasNuncaExecutadas(nome, linhas)) Aviso(texto);
  } catch (const Falha& falha) {
    Impede("O script " + nome + " não pode ser lido até o fim: " + falha.descricao() +
           "; a atualização pararia nesta versão.");
  }
}

void Verificacao::Gravacao() {
  const std::vector<std::string> impedimentos =
      ImpedimentosDeGravacao(p_->Fso, p_->CaminhoBanco, p_->pastaPrograma);
  // Each obstacle becomes its own finding, and the Ok line appears only when there is none.
  for (const std::string& texto : impedimentos) Impede(texto);
  if (impedimentos.empty())
    Ok("O banco de dados, a sua pasta, o arquivo de trava e as pastas da raiz web que o pacote "
       "usa podem ser gravados.");
}

void Verificacao::BibliotecasDoKit() {
  for (const EntradasDaBiblioteca& biblioteca : EntradasDoKit()) {
    const std::string arquivo = biblioteca.arquivo;
    const fs::path host = p_->Fso.CaminhoHost(p_->PastaPrograma() + "\\" + arquivo);
    // The first entry point that fails throws and skips the rest, so a library gets a single
    // finding however many of its entries are missing.
    try {
      for (const char* entrada : biblioteca.entradas)
        CarregadorDoKit().PontoDeEntrada(host, entrada);
      Ok("Biblioteca de compressão " + arquivo + ": carrega.");
    } catch (const Falha& falha) {
      // Without the archiving library the backup fails before anything is
      // copied; without the other one the update only warns and goes on.
      if (biblioteca.indispensavel)
        Impede("Biblioteca de compressão " + arquivo + ": " + falha.descricao() +
               "; a cópia de segurança não seria feita.");
      else
        Aviso("Biblioteca de compressão " + arquivo + ": " + falha.descricao() +
              "; a atualização avisaria e seguiria.");
    }
  }
}

void Verificacao::EspacoParaBackup() {
  std::error_code ec;
  const uintmax_t tamanho = fs::file_size(bancoHost_, ec);
  if (ec) {
    Impede("O tamanho do banco não pode ser lido: " + ec.message() + ".");
    return;
  }
  // The backup folder is made by the update when it is missing: its
  // nearest existing parent holds the space then.
  fs::path pasta = p_->Fso.CaminhoHost(kPastaBackup);
  // Climbs until a directory exists: with /a present and /a/b/c wanted, it stops at /a. The
  // comparison with the parent ends the climb at the root, which is its own parent.
  while (!fs::is_directory(pasta, ec) && pasta.has_parent_path() && pasta != pasta.parent_path())
    pasta = pasta.parent_path();
  struct statvfs sv {};
  // Raw: the interface has no free space to tell, and the finding quotes the system's words.
  if (::statvfs(pasta.c_str(), &sv) != 0) {
    Impede(std::string("O espaço livre em ") + kPastaBackup +
           " não pode ser lido: " + std::strerror(errno) + ".");
    return;
  }
  // f_bavail counts the blocks open to unprivileged users, leaving out those reserved for root,
  // and f_frsize is the unit it is counted in.
  const uintmax_t livre = static_cast<uintmax_t>(sv.f_bavail) * sv.f_frsize;
  // Dividing first keeps the product from overflowing. A 200 MiB database has about 20 MiB as its
  // tenth, so the 64 MiB minimum applies and 264 MiB are needed; one of 1000 MiB needs about 1100
  // MiB.
  uintmax_t margem = tamanho / 100 * kMargemPercentual;
  if (margem < kMargemMinima) margem = kMargemMinima;
  const uintmax_t preciso = tamanho + margem;
  const std::string texto = std::string("Espaço livre para a cópia de segurança em ") +
                            kPastaBackup + ": " + Tamanho(livre) + "; o banco tem " +
                            Tamanho(tamanho) + ", com a margem são precisos " + Tamanho(preciso);
  if (livre >= preciso)
    Ok(texto + ".");
  else
    Impede(texto + "; a cópia de segurança não caberia.");
}

void Verificacao::RaizWeb() {
  const std::string pacote = p_->PastaPrograma() + "\\" + kPastaArquivosAtualizados;
  // From the temporary folder, a finished update took its web files away;
  // with every version in the database the run has nothing left to do and
  // says so, which stops nothing.
  if (IgualSemCaixa(p_->PastaPrograma(), kPastaTemporaria) && !p_->Fso.FolderExists(pacote) &&
      controleLido_ && !instalada_.empty() && !HaVersaoPendente(p_->Versoes, instalada_)) {
    Ok("Este pacote já foi aplicado: a pasta " + pacote +
       " já foi copiada e removida e nenhuma versão está pendente; a atualização não teria "
       "nada a fazer.");
    return;
  }
  Pasta raiz;
  try {
    raiz = p_->Fso.GetFolder(pacote);
  } catch (const Falha& falha) {
    Impede("A pasta " + pacote + " não pode ser aberta: " + falha.descricao() +
           "; a atualização pararia depois da cópia de segurança.");
    return;
  }
  // PastaDaRaizWeb returns nothing, so a change in the counter is how this method learns that a
  // blocking finding was made. Warnings do not move it, and the summary line still appears.
  const int antes = impedimentos_;
  try {
    // The copy takes each subfolder of the package to the same place below
    // the web root; files lying in the package folder itself stay there.
    for (const Pasta& sub : p_->Fso.SubFolders(raiz))
      PastaDaRaizWeb(std::string(kRaizWeb) + sub.Name, sub.Path);
  } catch (const Falha& falha) {
    Impede("Os arquivos do pacote não podem ser lidos: " + falha.descricao() + ".");
    return;
  }
  if (impedimentos_ == antes)
    Ok("Raiz web " + std::string(kRaizWeb) + ": " + std::to_string(arquivosDaRaiz_) +
       " arquivo(s) do pacote a copiar.");
}

void Verificacao::PastaDaRaizWeb(const std::string& pastaWeb, const std::string& pastaNoPacote) {
  // Whether each folder can take the files is the shared rule's to say
  // (Gravacao); here, what stands where a file of the package goes.
  const Pasta pasta = p_->Fso.GetFolder(pastaNoPacote);
  const fs::path pastaHost = p_->Fso.CaminhoHost(pastaWeb);
  std::error_code ec;
  if (fs::exists(pastaHost, ec) && !fs::is_directory(pastaHost, ec)) return;
  for (const Arquivo& arquivo : p_->Fso.Files(pasta)) {
    ++arquivosDaRaiz_;
    const std::string destino = pastaWeb + "\\" + arquivo.Name;
    int atributos = 0;
    try {
      atributos = p_->Fso.GetAttr(destino);
    } catch (const Falha& falha) {
      if (falha.numero() != numero::ArquivoNaoEncontrado) throw;
      continue;  // a new file
    }
    if (atributos & 16) {
      Impede("Raiz web: " + destino + " é uma pasta onde o pacote traz um arquivo.");
    } else if (atributos & 1) {
      Aviso("Raiz web: " + destino + " é somente leitura; a atualização o substitui assim mesmo.");
    }
  }
  for (const Pasta& sub : p_->Fso.SubFolders(pasta))
    PastaDaRaizWeb(pastaWeb + "\\" + sub.Name, sub.Path);
}

void Verificacao::IntegridadeDoBanco() {
  try {
    AbreConexao(p_->banco, p_->Err, p_->CaminhoBanco);
    const std::string resultado = ResultadoQuickCheck(p_->banco.provedor, *p_->banco.Conexao);
    FechaConexao(p_->banco);
    if (IntegridadeOk(resultado)) {
      Ok("Integridade do banco (PRAGMA quick_check): ok.");
      return;
    }
    Impede("Integridade do banco (PRAGMA quick_check): " + resultado +
           "; um banco danificado não deve ser atualizado.");
  } catch (const Falha& falha) {
    if (p_->banco.naoAbriu) {
      Impede("Integridade do banco: " + TextoConexaoNaoAbre(p_->CaminhoBanco, falha.descricao()));
      return;
    }
    Impede("Integridade do banco (PRAGMA quick_check): " + falha.descricao() +
           "; um banco danificado não deve ser atualizado.");
  }
}

void Verificacao::Trava() {
  // The lock is looked up by the database's host path, so an update of another database does not
  // count.
  if (TravaAtualizacao::Ocupada(bancoHost_))
    Impede("Outra atualização deste banco está em andamento (" +
           TravaAtualizacao::ArquivoDaTrava(bancoHost_).string() + ").");
  else
    Ok("Nenhuma outra atualização deste banco está em andamento.");
}

}  // namespace

ResultadoVerificacao VerificaAtualizacao(const OpcoesVerificacao& opcoes) {
  ResultadoVerificacao resultado;
  // The object writes straight into resultado.achados, so the findings are there even when Executa
  // reports that the check could not be made.
  Verificacao verificacao(resultado.achados, opcoes);
  resultado.status = verificacao.Executa();
  return resultado;
}

std::string LinhaDoAchado(const Achado& achado) {
  // Starts as the mark for Erro, whose case changes nothing: an Ok finding gives "[ok] ..." and an
  // Erro one "[erro] ...".
  const char* marca = "erro";
  switch (achado.tipo) {
    case TipoAchado::Ok:
      marca = "ok";
      break;
    case TipoAchado::Aviso:
      marca = "aviso";
      break;
    case TipoAchado::Impede:
      marca = "impede";
      break;
    case TipoAchado::Erro:
      break;
  }
  return std::string("[") + marca + "] " + achado.texto;
}

void ImprimeVerificacao(const ResultadoVerificacao& resultado, std::FILE* saida) {
  int impedimentos = 0;
  const auto imprime = [&](const std::string& linha) {
    std::fputs(MascaraSenhaConfigurada(linha + "\n").c_str(), saida);
  };
  for (const Achado& achado : resultado.achados) {
    imprime(LinhaDoAchado(achado));
    if (achado.tipo == TipoAchado::Impede) ++impedimentos;
  }
  // The status decides the closing line, not the count: a check cut short after two blocking
  // findings still ends with "não foi possível verificar".
  if (resultado.status == kVerificacaoSemImpedimento)
    imprime("Resultado: a atualização começaria sem problemas.");
  else if (resultado.status == kVerificacaoComImpedimento)
    imprime("Resultado: " + std::to_string(impedimentos) +
            " problema(s) impediriam a atualização.");
  else
    imprime("Resultado: não foi possível verificar.");
}

int ExecutaVerificacao(std::FILE* saida) {
  // Called without options, so the check sets up its own services.
  const ResultadoVerificacao resultado = VerificaAtualizacao();
  ImprimeVerificacao(resultado, saida);
  std::fflush(saida);
  return resultado.status;
}

}  // namespace tavo
