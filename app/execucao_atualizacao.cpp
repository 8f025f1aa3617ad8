#include "app/execucao_atualizacao.h"

#include <cstdio>

#include "backup/mod_add_zip.h"
#include "dbupdate/atualiza_banco.h"
#include "dbupdate/versao_banco.h"
#include "deploy/copia_pasta.h"
#include "platform/caminhos_fixos.h"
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

  InicializaZip(p, tela.frmAtualizaTavo(), tela.txtZip());

  tela.txtAndamento().DefineTexto("Aguarde! Criando cópia de segurança...");
  p.janela.DoEvents();

  if (!p.Fso.FolderExists(kPastaBackup)) p.Fso.CreateFolder(kPastaBackup);

  // The label first, then one reading of today's date for all its parts.
  const std::string versaoInstalada = LeVersaoBanco(p);
  const std::string arquivoZip = NomeArquivoBackup(versaoInstalada, HoraLocal(p.relogio.Agora()));
  CompactaArquivo(p, arquivoZip, p.CaminhoBanco);

  const Pasta pacote = p.Fso.GetFolder(pastaPrograma + "\\" + kPastaArquivosAtualizados);
  CopiaPasta(p, pacote, tela.txtAndamento());

  if (UCase(pastaPrograma) == UCase(kPastaTemporaria)) p.Fso.DeleteFolder(pacote.Path, true);

  tela.txtAndamento().DefineTexto("Aguarde! Atualizando o banco de dados...");
  p.janela.DoEvents();

  tela.txtMensagem().DefineTexto(AtualizaBanco(p));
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

  p.janela.MsgBox("Atualização Finalizada com sucesso!", estilo::Informacao);
  p.janela.EncerraPrograma(0);
}

}  // namespace tavo

namespace tavo {

std::string TextoFalhaNaoTratada(int32_t numero, const std::string& descricao) {
  return "Erro de execução '" + std::to_string(numero) + "':\r\n\r\n" + descricao;
}

void ExecutaCliqueIniciar(Programa& p, TelaAtualizacao& tela) {
  int32_t numero = 0;
  std::string descricao;
  try {
    cmdIniciar_Click(p, tela);
    return;
  } catch (const Falha& falha) {
    numero = falha.numero();
    descricao = falha.descricao();
  } catch (const std::exception& e) {
    // A fault of the program itself rather than of the update; still
    // reported and ended the same way, never left to crash the window.
    numero = 51;
    descricao = std::string("Erro interno: ") + e.what();
  }
  p.janela.MsgBox(TextoFalhaNaoTratada(numero, descricao), estilo::Critico);
  p.janela.EncerraPrograma(2);
}

}  // namespace tavo
