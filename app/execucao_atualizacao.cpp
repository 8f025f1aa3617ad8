#include "app/execucao_atualizacao.h"

#include <cstdio>

#include "app/falha_nao_tratada.h"
#include "backup/mod_add_zip.h"
#include "dbupdate/atualiza_banco.h"
#include "dbupdate/versao_banco.h"
#include "deploy/copia_pasta.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {

const char* const kCabecalhoRelatorio =
    ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<\r\n\r\n"
    "COPIE A DESCRIÇÃO DO(S) ERRO(S) ABAIXO E ENCAMINHE PARA O SUPORTE DO TAVO\r\n\r\n";

std::string NomeArquivoBackup(const std::string& versaoInstalada, const DataHora& hoje) {
  char data[16];
  std::snprintf(data, sizeof data, "%02d%02d%04d", hoje.dia % 100, hoje.mes % 100,
                hoje.ano % 10000);
  return std::string(kPastaBackup) + "\\DADOS_" + versaoInstalada + "_" + data + ".zip";
}

void cmdIniciar_Click(Programa& p, TelaAtualizacao& tela) {
  tela.DesabilitaIniciar();
  const std::string pastaPrograma = TiraBarraFinal(p.pastaPrograma);

  InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, tela.frmAtualizaTavo(), tela.txtZip());

  tela.txtAndamento().DefineTexto("Aguarde! Criando cópia de segurança...");
  p.janela.DoEvents();

  if (!p.Fso.FolderExists(kPastaBackup)) p.Fso.CreateFolder(kPastaBackup);

  // The label first, then one reading of today's date for all its parts.
  const std::string versaoInstalada = LeVersaoBanco(p, p.Err);
  const std::string arquivoZip = NomeArquivoBackup(versaoInstalada, HoraLocal(p.relogio.Agora()));
  CompactaArquivo(p.Fso, p.pastaPrograma, arquivoZip, p.CaminhoBanco);

  const Pasta pacote = p.Fso.GetFolder(pastaPrograma + "\\" + kPastaArquivosAtualizados);
  CopiaPasta(p.Fso, p.janela, p.pastaPrograma, pacote, tela.txtAndamento());

  if (UCase(pastaPrograma) == UCase(kPastaTemporaria))
    p.Fso.DeleteFolder(pacote.Path, ApagaSomenteLeitura::Sim);

  tela.txtAndamento().DefineTexto("Aguarde! Atualizando o banco de dados...");
  p.janela.DoEvents();

  tela.txtMensagem().DefineTexto(AtualizaBanco(p, p.Err));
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
