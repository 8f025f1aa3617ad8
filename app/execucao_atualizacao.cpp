#include "app/execucao_atualizacao.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/espera_em_fundo.h"
#include "app/falha_nao_tratada.h"
#include "app/leitura_do_banco.h"
#include "app/registro_backup.h"
#include "backup/banco_retido.h"
#include "backup/mod_add_zip.h"
#include "dbupdate/atualiza_banco.h"
#include "dbupdate/conexao.h"
#include "dbupdate/versao_banco.h"
#include "deploy/copia_pasta.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"
#include "platform/trava_atualizacao.h"
#include "platform/valor.h"

namespace tavo {

const char* const kCabecalhoRelatorio =
    ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<\r\n\r\n"
    "COPIE A DESCRIÇÃO DO(S) ERRO(S) ABAIXO E ENCAMINHE PARA O SUPORTE DO TAVO\r\n\r\n";

namespace {

// The holder of the database during the backup is this program itself.
constexpr const char* kEsteExecutavel = "/proc/self/exe";

// A label that would take the archive out of the backup folder, onto
// another drive, or make a name no folder listing shows plainly.
bool RotuloSeguroParaNome(const std::string& rotulo) {
  if (rotulo.find_first_of("\\/:") != std::string::npos) return false;
  if (rotulo.find("..") != std::string::npos) return false;
  for (unsigned char c : rotulo)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The label as a description may show it: control characters as "?".
std::string RotuloLegivel(const std::string& rotulo) {
  std::string legivel;
  for (unsigned char c : rotulo) legivel += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  return legivel;
}

// A damaged database is not updated: a script or an adjustment writing
// into broken pages can only spread the damage. The backup just made holds
// the database as it was, so it is kept and named.
void ExigeBancoIntegro(const std::string& achados, const std::string& caminhoBanco,
                       const std::string& arquivoZip) {
  if (achados == "ok") return;
  Levanta(numero::FalhaDoBanco,
          "O banco de dados '" + caminhoBanco + "' está danificado (" + achados +
              "). A cópia de segurança '" + arquivoZip +
              "' foi mantida e nada mais foi alterado: nenhum arquivo foi copiado e o banco "
              "não foi atualizado.");
}

}  // namespace

std::string NomeArquivoBackup(const std::string& versaoInstalada, const DataHora& hoje) {
  if (!RotuloSeguroParaNome(versaoInstalada))
    Levanta(numero::DoPrograma,
            "A versão instalada '" + RotuloLegivel(versaoInstalada) +
                "' não pode fazer parte do nome da cópia de segurança: o nome não pode conter "
                "\"\\\", \"/\", \":\", \"..\" nem caracteres de controle.");
  char data[16];
  std::snprintf(data, sizeof data, "%02d%02d%04d", hoje.dia % 100, hoje.mes % 100,
                hoje.ano % 10000);
  return std::string(kPastaBackup) + "\\DADOS_" + versaoInstalada + "_" + data + ".zip";
}

void cmdIniciar_Click(Programa& p, TelaAtualizacao& tela) {
  tela.DesabilitaIniciar();
  const std::string pastaPrograma = TiraBarraFinal(p.pastaPrograma);

  // One update at a time per database, from before anything is made (the
  // backup folder included) to the end of the run. A database whose folder
  // is missing cannot be updated either: its first connection says so in
  // its own words.
  const std::filesystem::path bancoHost = p.Fso.CaminhoHost(p.CaminhoBanco);
  std::optional<TravaAtualizacao> trava;
  if (std::filesystem::is_directory(bancoHost.parent_path())) {
    trava = TravaAtualizacao::Tenta(bancoHost);
    if (!trava) {
      p.janela.MsgBox("Outra atualização do TAVO está em andamento neste banco de dados ('" +
                          p.CaminhoBanco +
                          "'). Nada foi alterado; aguarde o fim dela antes de atualizar de novo.",
                      EstiloCaixa::Critico);
      p.janela.EncerraPrograma(kStatusFalha);
    }
  }

  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, tela.frmAtualizaTavo(), tela.txtZip());

  tela.txtAndamento().DefineTexto("Aguarde! Criando cópia de segurança...");
  p.janela.DoEvents();

  // The holder of the database opens it (one key derivation) while the
  // installed label is read; it holds the database from before the kit
  // opens the file until the archive is in place.
  BancoRetido parado =
      BancoRetido::Inicia(kEsteExecutavel, bancoHost, p.banco.senha, p.banco.esperaTrava);

  // The label first, then one reading of today's date for all its parts.
  // The name is checked before the backup folder is made, so that a label
  // that cannot name an archive leaves nothing behind.
  const std::string versaoInstalada = LeVersaoBanco(p.banco, p.CaminhoBanco, p.Err);
  const std::string arquivoZip = NomeArquivoBackup(versaoInstalada, HoraLocal(p.relogio.Agora()));

  if (!p.Fso.FolderExists(kPastaBackup)) p.Fso.CreateFolder(kPastaBackup);

  // The holder checks the database (PRAGMA quick_check) while the kit
  // archives it: both read the same held state, and nothing else changes
  // before the check has said it is sound.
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
        p.janela, [&] { CompactaArquivo(p.Fso, p.pastaPrograma, arquivoZip, p.CaminhoBanco); },
        [&] { leitura.Conta(andamento); });
    leitura.Conta(andamento);
  }
  registroDoBackup.Conta(*p.observador, arquivoZip);
  std::string achados;
  EsperaEmFundo(p.janela, [&] { achados = parado.Verificacao(); }, {});
  parado.Solta();
  andamento.Termina();
  ExigeBancoIntegro(achados, p.CaminhoBanco, arquivoZip);

  const Pasta pacote = p.Fso.GetFolder(pastaPrograma + "\\" + kPastaArquivosAtualizados);
  CopiaPasta(p.Fso, p.janela, p.pastaPrograma, pacote, tela.txtAndamento(), andamento);
  andamento.Termina();

  tela.txtAndamento().DefineTexto("Aguarde! Atualizando o banco de dados...");
  p.janela.DoEvents();

  tela.txtMensagem().DefineTexto(AtualizaBanco(p.banco, p.Fso, p.relogio, p.pastaPrograma,
                                               p.CaminhoBanco, p.Versoes, p.Err, *p.observador,
                                               andamento));
  andamento.Termina();
  tela.txtAndamento().DefineTexto("");

  const std::string relatorio = tela.txtMensagem().Texto();
  if (!relatorio.empty()) {
    CaixaTextoMovel& caixa = tela.txtMensagem();
    caixa.DefineTexto(kCabecalhoRelatorio + relatorio);
    caixa.DefineTop(0);
    caixa.DefineLeft(0);
    caixa.DefineWidth(6045);
    caixa.DefineHeight(2535);
    caixa.DefineVisible(true);
    return;
  }

  // Only a finished update takes the package's files away: after a failed
  // or interrupted one the package runs again as it came (the scripts that
  // ran are gone one by one, so it starts at the version that failed).
  if (UCase(pastaPrograma) == UCase(kPastaTemporaria))
    p.Fso.DeleteFolder(pacote.Path, ApagaSomenteLeitura::Sim);

  p.janela.MsgBox("Atualização Finalizada com sucesso!", EstiloCaixa::Informacao);
  p.janela.EncerraPrograma(0);
}

}  // namespace tavo

namespace tavo {

void ExecutaCliqueIniciar(Programa& p, TelaAtualizacao& tela) {
  if (ExecutaAvisandoFalha(p.janela, FaseDaFalha::Atualizacao, [&] { cmdIniciar_Click(p, tela); }))
    return;
  p.janela.EncerraPrograma(kStatusFalha);
}

}  // namespace tavo
