#include "app/execucao_atualizacao.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/espera_em_fundo.h"
#include "app/falha_nao_tratada.h"
#include "app/impedimentos_gravacao.h"
#include "app/leitura_do_banco.h"
#include "app/registro_backup.h"
#include "app/registro_execucao.h"
#include "app/veredito_do_banco.h"
#include "backup/banco_retido.h"
#include "backup/mod_add_zip.h"
#include "backup/nome_copia.h"
#include "dbupdate/atualiza_banco.h"
#include "dbupdate/atualizacao_interrompida.h"
#include "dbupdate/conexao.h"
#include "dbupdate/executa_script_versao.h"
#include "dbupdate/nome_seguro.h"
#include "dbupdate/versao_banco.h"
#include "deploy/copia_pasta.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/banco.h"
#include "platform/descarga_pasta.h"
#include "platform/devolve_memoria_livre.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/trava_atualizacao.h"
#include "platform/valor.h"

namespace tavo {

const char* const kCabecalhoRelatorio =
    ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<\r\n\r\n"
    "COPIE A DESCRIÇÃO DO(S) ERRO(S) ABAIXO E ENCAMINHE PARA O SUPORTE DO TAVO\r\n\r\n";

namespace {

// The holder of the database during the backup is this program itself.
constexpr const char* kEsteExecutavel = "/proc/self/exe";

// A damaged database is not updated: a script or an adjustment writing
// into broken pages can only spread the damage. The backup just made holds
// the database as it was, so it is kept and named. The web files copied
// meanwhile were put back before this is said (`copiaDesfeita`); only when
// that could not be done whole does the text say so instead.
void ExigeBancoIntegro(const std::string& achados, const std::string& caminhoBanco,
                       const std::string& arquivoZip, bool copiaDesfeita = true) {
  if (achados == "ok") return;
  const std::string inicio = "O banco de dados '" + caminhoBanco + "' está danificado (" + achados +
                             "). A cópia de segurança '" + arquivoZip + "' foi mantida";
  if (!copiaDesfeita)
    Levanta(numero::FalhaDoBanco,
            inicio +
                " e o banco não foi atualizado, mas os arquivos web copiados não puderam ser "
                "todos postos de volta: desfaça a cópia com a restauração desta cópia de "
                "segurança.");
  Levanta(numero::FalhaDoBanco,
          inicio +
              " e nada mais foi alterado: nenhum arquivo foi copiado e o banco "
              "não foi atualizado.");
}

void RecusaSeNaoPuderGravar(Programa& p) {
  const std::vector<std::string> impedimentos =
      ImpedimentosDeGravacao(p.Fso, p.CaminhoBanco, p.pastaPrograma);
  if (impedimentos.empty()) return;
  std::string texto = "A atualização não pode começar:";
  for (const std::string& impedimento : impedimentos) texto += "\r\n- " + impedimento;
  texto += "\r\nNada foi alterado. Corrija o que foi apontado e atualize de novo.";
  p.janela.MsgBox(texto, EstiloCaixa::Critico);
  p.janela.EncerraPrograma(kStatusFalha);
}

// The run's mark on disk (atualizacao_interrompida.h): each phase written
// as the run enters it, removed however the run ends short of a kill. Only
// the run that holds the update lock keeps one, so that a run refused by
// the lock never touches the mark of the one that holds it.
class MarcaEmCurso {
 public:
  MarcaEmCurso(std::filesystem::path arquivo, bool ativa)
      : arquivo_(std::move(arquivo)), ativa_(ativa) {}
  MarcaEmCurso(const MarcaEmCurso&) = delete;
  MarcaEmCurso& operator=(const MarcaEmCurso&) = delete;
  ~MarcaEmCurso() {
    if (gravada_) ApagaMarca(arquivo_);
  }

  void Fase(MarcaDaAtualizacao& marca, FaseDaAtualizacao fase) {
    if (!ativa_) return;
    marca.fase = fase;
    gravada_ = true;
    GravaMarca(arquivo_, marca);
  }

 private:
  std::filesystem::path arquivo_;
  bool ativa_;
  bool gravada_ = false;
};

// The run's observer, with the mark moved to each pending version as the
// sequence starts it.
class ObservadorComMarca : public ObservadorAtualizacao {
 public:
  ObservadorComMarca(ObservadorAtualizacao& proximo, MarcaEmCurso& emCurso,
                     MarcaDaAtualizacao& marca)
      : proximo_(proximo), emCurso_(emCurso), marca_(marca) {}

  void CopiaDeSegurancaFeita(const std::string& arquivo, uintmax_t bytes,
                             const std::string& afastado) override {
    proximo_.CopiaDeSegurancaFeita(arquivo, bytes, afastado);
  }
  void VersaoComeca(const std::string& versao) override {
    marca_.versao = versao;
    emCurso_.Fase(marca_, FaseDaAtualizacao::Versao);
    proximo_.VersaoComeca(versao);
  }
  void VersaoAplicada(const std::string& versao,
                      std::chrono::steady_clock::duration duracao) override {
    proximo_.VersaoAplicada(versao, duracao);
  }
  void VersaoFalhou(const std::string& versao, const std::string& bloco) override {
    proximo_.VersaoFalhou(versao, bloco);
  }

 private:
  ObservadorAtualizacao& proximo_;
  MarcaEmCurso& emCurso_;
  MarcaDaAtualizacao& marca_;
};

}  // namespace

std::string NomeArquivoBackup(const std::string& versaoInstalada, const DataHora& hoje) {
  if (!NomeSeguroParaArquivo(versaoInstalada))
    Levanta(numero::DoPrograma,
            "A versão instalada '" + NomeLegivel(versaoInstalada) +
                "' não pode fazer parte do nome da cópia de segurança: o nome não pode conter "
                "\"\\\", \"/\", \":\" nem caracteres de controle, nem ser \".\" ou \"..\".");
  char data[16];
  std::snprintf(data, sizeof data, "%02d%02d%04d", hoje.dia % 100, hoje.mes % 100,
                hoje.ano % 10000);
  return std::string(kPastaBackup) + "\\" + kPrefixoCopia + versaoInstalada + "_" + data + ".zip";
}

void cmdIniciar_Click(Programa& p, TelaAtualizacao& tela) {
  tela.DesabilitaIniciar();
  const std::string pastaPrograma = p.PastaPrograma();

  // What would stop the update halfway (a database, its folder or the web
  // root that cannot be written, a lock file that is no plain file) is
  // refused before the lock file or the backup is made: otherwise new web
  // files would stand over a database that could not follow them.
  RecusaSeNaoPuderGravar(p);

  // One update at a time per database, from before anything is made (the
  // backup folder included) to the end of the run. A database that does not
  // exist cannot be updated either: its first connection says so in its own
  // words, and no lock file is left beside the file that is not there.
  const std::filesystem::path bancoHost = p.Fso.CaminhoHost(p.CaminhoBanco);
  std::optional<TravaAtualizacao> trava;
  std::error_code semErro;
  if (std::filesystem::exists(bancoHost, semErro)) {
    trava = TravaAtualizacao::Tenta(bancoHost);
    if (!trava) {
      p.janela.MsgBox("Outra atualização do TAVO está em andamento neste banco de dados ('" +
                          p.CaminhoBanco +
                          "'). Nada foi alterado; aguarde o fim dela antes de atualizar de novo.",
                      EstiloCaixa::Critico);
      p.janela.EncerraPrograma(kStatusFalha);
    }
  }

  const bool naPastaTemporaria = UCase(pastaPrograma) == UCase(kPastaTemporaria);
  const std::string caminhoPacote = pastaPrograma + "\\" + kPastaArquivosAtualizados;

  const std::filesystem::path arquivoMarca = ArquivoDaMarca(p.Fso.CaminhoHost(kPastaBackup));

  // From the temporary folder, a finished update took its web files and
  // scripts away: run again, it has nothing left to do, and a new backup
  // of the updated database would only stand beside the one that counts.
  if (naPastaTemporaria && !p.Fso.FolderExists(caminhoPacote) &&
      !HaVersaoPendente(p.Versoes, LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err))) {
    // A mark left by a kill after the last step goes with it: the update
    // it speaks of is finished.
    if (trava) ApagaMarca(arquivoMarca);
    p.janela.MsgBox(
        "Este pacote já foi aplicado: todas as suas versões estão no banco de dados e os "
        "arquivos já foram copiados. Não há nada a fazer.",
        EstiloCaixa::Informacao);
    p.janela.MsgBox("Atualização Finalizada com sucesso!", EstiloCaixa::Informacao);
    p.janela.EncerraPrograma(kStatusSucesso);
  }

  // A run that never reached its end left its mark: say which it was and
  // what this run does about it, then go on, which finishes that update.
  bool retomaCopia = false;
  if (trava) {
    if (const auto anterior = LeMarca(arquivoMarca)) {
      retomaCopia = anterior->fase == FaseDaAtualizacao::Copia;
      const bool naVersao = anterior->fase == FaseDaAtualizacao::Versao;
      const bool aplicada =
          naVersao &&
          VersaoJaAplicada(anterior->versao, LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err));
      const bool controla =
          naVersao && !aplicada && VersaoControlaTransacao(p.Fso, pastaPrograma, anterior->versao);
      p.janela.MsgBox(
          DescreveInterrupcao(*anterior) + "\r\n" +
              DescreveProximaExecucao(*anterior, aplicada, controla, QuemRetoma::EstaExecucao),
          EstiloCaixa::Informacao);
      if (aplicada) LiberaScriptDeVersaoAplicada(p.Fso, pastaPrograma, p.Err, anterior->versao);
    }
  }

  InicializaZip(p.Fso, p.janela, pastaPrograma, p.Err, tela.frmAtualizaTavo(), tela.txtZip());

  tela.txtAndamento().DefineTexto("Aguarde! Criando cópia de segurança...");
  p.janela.DoEvents();

  // The holder of the database starts while the installed label is read;
  // that reading derives the key, which the holder is then handed, so the
  // run derives it once. The holder holds the database from before the kit
  // opens the file until the archive is in place.
  BancoRetido parado =
      BancoRetido::Inicia(kEsteExecutavel, bancoHost, p.banco.senha, p.banco.esperaTrava,
                          p.banco.provedor.ChavesDaExecucao());

  // The label first, then one reading of today's date for all its parts.
  // The name is checked before the backup folder is made, so that a label
  // that cannot name an archive leaves nothing behind.
  const std::string versaoInstalada = LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err);
  const std::string arquivoZip = NomeArquivoBackup(versaoInstalada, HoraLocal(p.relogio.Agora()));

  if (!p.Fso.FolderExists(kPastaBackup)) p.Fso.CreateFolder(kPastaBackup);

  // From here on the run changes things: its phase stays on disk until it
  // ends in a way it can report.
  MarcaDaAtualizacao marca;
  const DataHora inicio = HoraLocal(p.relogio.Agora());
  marca.inicio = TextoData(inicio) + " " + TextoHora(inicio);
  marca.pacote = pastaPrograma;
  MarcaEmCurso emCurso(arquivoMarca, trava.has_value());
  emCurso.Fase(marca, FaseDaAtualizacao::Backup);

  // The holder keeps the database still while the kit archives it, and
  // checks it (PRAGMA quick_check) once the archive is in place: both read
  // the same held state.
  //
  // The long waits of the backup run on a thread of their own, so that the
  // window repaints and answers meanwhile; each one's failure reaches the
  // run as the call's own would.
  Andamento& andamento = tela.andamento();
  EsperaEmFundo(p.janela, [&] { parado.EsperaPronto(); }, {});
  const RegistroDoBackup registroDoBackup(p.Fso.CaminhoHost(arquivoZip));
  {
    const LeituraDoBanco leitura(bancoHost);
    EsperaEmFundo(
        p.janela, [&] { CompactaArquivo(p.Fso, pastaPrograma, arquivoZip, p.CaminhoBanco); },
        [&] { leitura.Conta(andamento); });
    leitura.Conta(andamento);
  }
  registroDoBackup.Conta(*p.observador, arquivoZip);
  andamento.Termina();
  // The kit's threads freed their buffers into arenas of their own; the
  // copy's threads would add theirs on top.
  DevolveMemoriaLivre();

  // The check takes longer than the archive, and the copy of the web files
  // does not need its verdict to start, only to stand: the holder begins
  // it now, the copy goes on while it checks, and the database half waits
  // for the verdict. Begun beside the archive, it would take processors
  // from the kit's threads on a small server, and the run waits for those.
  // A damaged database (or a check that gave no answer) then has the copy
  // undone, the kept web files put back, before the run ends as it would
  // have before copying anything; so does the copy of a run killed in its
  // copy that this one resumes, since its check may never have answered. A
  // copy that could not be recorded cannot be undone, so it waits for the
  // verdict first.
  VereditoDoBanco veredito(parado);
  RegistroDaExecucao registro(p.Fso, p.relogio, arquivoZip, versaoInstalada);
  const auto exigeIntegroDesfazendo = [&] {
    std::string achados;
    try {
      achados = veredito.Aguarda(p.janela);
    } catch (const Falha&) {
      registro.DesfazCopia(retomaCopia);
      throw;
    }
    if (achados != "ok")
      ExigeBancoIntegro(achados, p.CaminhoBanco, arquivoZip, registro.DesfazCopia(retomaCopia));
  };

  // On a damaged database nothing past the backup should ever have begun:
  // whatever fails meanwhile, the damage is the failure to report.
  const auto danoPrimeiro = [&](const auto& passo) {
    try {
      return passo();
    } catch (const Falha&) {
      exigeIntegroDesfazendo();
      throw;
    }
  };
  const Pasta pacote = danoPrimeiro([&] { return p.Fso.GetFolder(caminhoPacote); });
  if (!danoPrimeiro([&] { return registro.GuardaArquivosWeb(p.Fso, pastaPrograma, pacote); }))
    ExigeBancoIntegro(veredito.Aguarda(p.janela), p.CaminhoBanco, arquivoZip);
  emCurso.Fase(marca, FaseDaAtualizacao::Copia);
  danoPrimeiro([&] {
    CopiaPasta(p.Fso, p.janela, pastaPrograma, pacote, tela.txtAndamento(),
               [&](size_t feitos, size_t total) { andamento.Arquivos(feitos, total); });
  });
  andamento.Termina();
  // The copy's tables are gone; what they held would otherwise stay beside
  // the directory the zip of the kept files still builds on its thread.
  DevolveMemoriaLivre();
  exigeIntegroDesfazendo();

  tela.txtAndamento().DefineTexto("Aguarde! Atualizando o banco de dados...");
  p.janela.DoEvents();

  emCurso.Fase(marca, FaseDaAtualizacao::Ajustes);
  ObservadorComMarca observador(*p.observador, emCurso, marca);
  tela.txtMensagem().DefineTexto(AtualizaBanco(p.banco, p.Fso, p.relogio, pastaPrograma,
                                               p.CaminhoBanco, p.Versoes, p.Err, observador,
                                               andamento));
  andamento.Termina();
  // Each commit of the database ends by deleting its rollback journal, a
  // change of its folder that the engine leaves to the file system's own
  // time: until the folder is flushed, a power cut brings the journal back
  // and the last version is rolled back. The outcome is reported, and the
  // package's files removed, only once it is on disk.
  DescarregaPasta(bancoHost.parent_path(), p.CaminhoBanco);
  tela.txtAndamento().DefineTexto("");

  const std::string relatorio = tela.txtMensagem().Texto();
  const std::vector<std::string> podadas =
      registro.Conclui(p.banco, p.CaminhoBanco, p.Versoes, relatorio.empty(), p.copiasAManter);
  if (!podadas.empty()) p.observador->CopiasRemovidas(podadas);
  if (!relatorio.empty()) {
    CaixaTextoMovel& caixa = tela.txtMensagem();
    caixa.DefineTexto(kCabecalhoRelatorio + relatorio);
    caixa.DefineTop(kLugarDoRelatorio.topo);
    caixa.DefineLeft(kLugarDoRelatorio.esquerda);
    caixa.DefineWidth(kLugarDoRelatorio.largura);
    caixa.DefineHeight(kLugarDoRelatorio.altura);
    caixa.DefineVisible(true);
    return;
  }

  // Only a finished update takes the package's files away: after a failed
  // or interrupted one the package runs again as it came (the scripts that
  // ran are gone one by one, so it starts at the version that failed).
  // Every version is applied by then: a package folder that cannot be
  // removed (a file made immutable) takes nothing from that success, and is
  // said as it is.
  if (naPastaTemporaria) {
    marca.versao.clear();
    emCurso.Fase(marca, FaseDaAtualizacao::Remocao);
    try {
      p.Fso.DeleteFolder(pacote.Path, ApagaSomenteLeitura::Sim);
    } catch (const Falha& falha) {
      p.janela.MsgBox(
          "Aviso: a atualização terminou e todas as versões foram aplicadas, mas a "
          "pasta '" +
              pacote.Path + "' não pôde ser removida por completo (" + falha.descricao() +
              "). Remova-a depois de corrigir a causa.",
          EstiloCaixa::Informacao);
    }
  }

  p.janela.MsgBox("Atualização Finalizada com sucesso!", EstiloCaixa::Informacao);
  p.janela.EncerraPrograma(kStatusSucesso);
}

void ExecutaCliqueIniciar(Programa& p, TelaAtualizacao& tela) {
  if (ExecutaAvisandoFalha(p.janela, FaseDaFalha::Atualizacao, [&] { cmdIniciar_Click(p, tela); }))
    return;
  p.janela.EncerraPrograma(kStatusFalha);
}

}  // namespace tavo
