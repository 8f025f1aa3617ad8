#include "app/execucao_atualizacao.h"

#include <cstdio>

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

void cmdIniciar_Click(Programa& /*p*/, TelaAtualizacao& tela) { tela.DesabilitaIniciar(); }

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
