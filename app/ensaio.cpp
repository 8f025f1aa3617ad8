#include "app/ensaio.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/caixa_sem_tela.h"
#include "app/copia_privada_banco.h"
#include "app/execucao_atualizacao.h"
#include "app/falha_nao_tratada.h"
#include "app/inicializacao.h"
#include "app/mascara_senha.h"
#include "app/mensagens_guardadas.h"
#include "app/servicos_reais.h"
#include "app/verificacao.h"
#include "backup/banco_retido.h"
#include "dbupdate/atualiza_banco.h"
#include "dbupdate/conexao.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// The holder of the database while it is copied is this program itself.
constexpr const char* kEsteExecutavel = "/proc/self/exe";

// A host path as the Windows form of drive Z:, which always stands for
// the host's "/". The package named this way is never the temporary
// install folder, so the runner removes none of its scripts.
std::string NaUnidadeZ(const fs::path& host) {
  return "Z:" + Replace(host.string(), "/", "\\");
}

// Three decimals with a decimal comma: 1500 ms gives 1,500 s.
std::string Segundos(Relogio::duration d) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.3f s", std::chrono::duration<double>(d).count());
  std::string s = texto;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// One decimal, in units of 1048576 bytes: 1572864 gives 1,5 MiB.
std::string Tamanho(uintmax_t bytes) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  std::string s = texto;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

class Ensaio {
 public:
  explicit Ensaio(std::FILE* saida) : saida_(saida) {}

  int Executa() {
    // One set of services for the check and the rehearsal: the key is
    // derived once.
    servicos_ = MontaServicosReaisOuAvisa(janela_);
    IniciaRetentor();
    OpcoesVerificacao opcoes;
    opcoes.servicos = servicos_.get();
    const ResultadoVerificacao verificacao = VerificaAtualizacao(opcoes);
    ImprimeVerificacao(verificacao, saida_);
    std::fprintf(saida_, "\n");
    // Each stage is on the output as it ends, so that whoever watches (a
    // person, a playbook) sees how far a long rehearsal has come, and a
    // killed one says where it stopped.
    std::fflush(saida_);
    if (verificacao.status == kVerificacaoNaoFeita)
      return NaoEnsaiado("a verificação não pôde ser feita; veja acima.");
    int status = kVerificacaoNaoFeita;
    if (ExecutaAvisandoFalha(janela_, FaseDaFalha::Inicio, [&] {
          status = Ensaia(verificacao.status == kVerificacaoComImpedimento);
        }))
      return status;
    return NaoEnsaiado(janela_.ultima);
  }

 private:
  int NaoEnsaiado(const std::string& motivo) {
    std::fprintf(saida_, "[erro] %s\nResultado do ensaio: não foi possível ensaiar.\n",
                 motivo.c_str());
    return kVerificacaoNaoFeita;
  }

  // The holder of the database for the copy starts before the check, so
  // that the program starting again is done by the time the check is; it
  // is asked for nothing until then. It is handed the key the check
  // derives, and does not check the database again: the check just did,
  // and what it found is what the rehearsal reports. Where it cannot be
  // started here, the copy starts it and says why it could not.
  void IniciaRetentor() {
    if (!servicos_) return;
    try {
      bancoHost_ = servicos_->fso.CaminhoHost(kCaminhoBanco);
      retentor_.emplace(BancoRetido::Inicia(kEsteExecutavel, bancoHost_, servicos_->SenhaBanco(),
                                            servicos_->NovoPrograma(janela_).banco.esperaTrava,
                                            servicos_->provedor.ChavesDaExecucao(),
                                            BancoRetido::Checagem::SoRetem));
    } catch (const Falha&) {
      retentor_.reset();
    }
  }

  // `impedida`: the check found what would stop the update before its
  // database half is reached.
  int Ensaia(bool impedida) {
    const Relogio::time_point inicio = Relogio::now();
    ServicosReais* servicos = servicos_.get();
    if (!servicos) return NaoEnsaiado(janela_.ultima);
    const Programa base = servicos->NovoPrograma(janela_);

    Programa p(servicos->fso, servicos->provedor, servicos->relogio, janela_);
    p.pastaPrograma = base.pastaPrograma;
    p.banco.senha = base.banco.senha;
    p.banco.esperaTrava = base.banco.esperaTrava;
    // Where the update would show a box and end, the rehearsal says so and
    // ends: the copy that does not open is no run of the versions.
    p.banco.quandoNaoAbre = QuandoNaoAbre::LevantaFalha;
    CaixaSemTela banner;
    try {
      LeControleDoPacote(p, banner);
    } catch (const Falha& falha) {
      return NaoEnsaiado(
          TextoFalhaNaoTratada(FaseDaFalha::Inicio, falha.numero(), falha.descricao()));
    }

    const fs::path bancoHost = p.Fso.CaminhoHost(kCaminhoBanco);
    std::optional<CopiaPrivadaBanco> copia;
    try {
      if (!retentor_ || bancoHost != bancoHost_)
        retentor_.emplace(BancoRetido::Inicia(
            kEsteExecutavel, bancoHost, p.banco.senha, p.banco.esperaTrava,
            servicos->provedor.ChavesDaExecucao(), BancoRetido::Checagem::SoRetem));
      copia.emplace(CopiaPrivadaBanco::Tira(*retentor_, bancoHost));
    } catch (const Falha& falha) {
      return NaoEnsaiado(falha.descricao());
    }
    retentor_.reset();
    // The copy is thrown away at the end: its commits need not reach the
    // disk.
    servicos->provedor.DispensaDescarga(copia->Caminho());
    const Relogio::time_point copiado = Relogio::now();
    std::fprintf(saida_, "Ensaio numa cópia do banco (%s, tirada em %s, em %s, removida ao fim):\n",
                 Tamanho(copia->Tamanho()).c_str(), Segundos(copiado - inicio).c_str(),
                 copia->Pasta().c_str());
    std::fflush(saida_);
    p.CaminhoBanco = NaUnidadeZ(copia->Caminho());
    const std::string pastaDoEnsaio = NaUnidadeZ(p.Fso.CaminhoHost(p.pastaPrograma));

    Relogio::time_point marca = copiado;
    bool ajustesDitos = false;
    int aplicadas = 0;
    std::string falhou;
    auto ditosOsAjustes = [&](Relogio::time_point agora) {
      if (ajustesDitos) return;
      ajustesDitos = true;
      std::fprintf(saida_, "[ok] Ajustes fixos e versão instalada: %s.\n",
                   Segundos(agora - copiado).c_str());
      std::fflush(saida_);
    };
    // The sequence tells when each pending version starts and how it ends;
    // the built-in adjustments are what comes before the first.
    class Cronometro : public ObservadorAtualizacao {
     public:
      std::function<void(const std::string&)> comeca;
      std::function<void(const std::string&, const std::string&)> termina;
      void VersaoComeca(const std::string& versao) override { comeca(versao); }
      void VersaoAplicada(const std::string& versao, std::chrono::steady_clock::duration) override {
        termina(versao, {});
      }
      void VersaoFalhou(const std::string& versao, const std::string& bloco) override {
        termina(versao, bloco);
      }
    } cronometro;
    cronometro.comeca = [&](const std::string&) {
      marca = Relogio::now();
      ditosOsAjustes(marca);
    };
    cronometro.termina = [&](const std::string& linha, const std::string& bloco) {
      // A version whose connection would not open ended the update before
      // its own outcome: that is said below, and nothing of the version.
      if (p.banco.naoAbriu) return;
      const std::string tempo = Segundos(Relogio::now() - marca);
      const std::string versao = MascaraSenhaConfigurada(linha);
      if (bloco.empty()) {
        ++aplicadas;
        std::fprintf(saida_, "[ok] Versão %s: %s.\n", versao.c_str(), tempo.c_str());
        std::fflush(saida_);
      } else {
        falhou = versao;
        std::fprintf(saida_, "[falha] Versão %s: %s; a atualização pararia nesta versão.\n",
                     versao.c_str(), tempo.c_str());
      }
    };
    const std::string relatorio = AtualizaBanco(p.banco, p.Fso, p.relogio, pastaDoEnsaio,
                                                p.CaminhoBanco, p.Versoes, p.Err, cronometro);
    const Relogio::time_point fim = Relogio::now();
    if (p.banco.naoAbriu) {
      copia.reset();
      return NaoEnsaiado(TextoConexaoNaoAbre(p.CaminhoBanco, p.banco.naoAbriu->descricao()));
    }
    ditosOsAjustes(fim);
    copia.reset();

    if (!relatorio.empty()) {
      if (falhou.empty())
        std::fprintf(saida_, "[falha] A sequência das versões pararia antes de terminar.\n");
      std::fprintf(saida_, "O relatório que a atualização mostraria:\n");
      const std::string texto =
          MascaraSenhaConfigurada(std::string(kCabecalhoRelatorio) + relatorio);
      std::fwrite(texto.data(), 1, texto.size(), saida_);
      std::fprintf(saida_, "\n");
    }
    std::fprintf(saida_,
                 "Total: %d versão(ões) aplicada(s) no ensaio; banco %s; ensaio inteiro %s.\n",
                 aplicadas, Segundos(fim - copiado).c_str(), Segundos(fim - inicio).c_str());
    if (!relatorio.empty()) {
      std::fprintf(saida_, "Resultado do ensaio: a atualização %s.\n",
                   falhou.empty() ? "pararia com o relatório acima"
                                  : ("pararia na versão " + falhou).c_str());
      return kVerificacaoComImpedimento;
    }
    if (impedida) {
      std::fprintf(saida_,
                   "Resultado do ensaio: as versões seriam aplicadas sem erros, mas a "
                   "verificação acima encontrou o que impediria a atualização.\n");
      return kVerificacaoComImpedimento;
    }
    std::fprintf(saida_, "Resultado do ensaio: as versões seriam aplicadas sem erros.\n");
    return kVerificacaoSemImpedimento;
  }

  std::FILE* saida_;
  MensagensGuardadas janela_;
  std::unique_ptr<ServicosReais> servicos_;
  fs::path bancoHost_;
  std::optional<BancoRetido> retentor_;
};

}  // namespace

int ExecutaEnsaio(std::FILE* saida) {
  Ensaio ensaio(saida);
  const int status = ensaio.Executa();
  std::fflush(saida);
  return status;
}

}  // namespace tavo
