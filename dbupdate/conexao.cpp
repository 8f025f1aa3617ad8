#include "dbupdate/conexao.h"

#include "nucleo/interface_janela.h"
#include "nucleo/status_saida.h"
#include "platform/apaga_segredo.h"
#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/texto_conexao.h"

namespace tavo {
std::string TextoConexaoNaoAbre(const std::string& caminho, const std::string& motivo) {
  return "Não foi possivel abrir uma conexão com o '" + caminho + "'.\r\nMotivo: " + motivo;
}

void AbreConexao(ConexaoCompartilhada& banco, ErroAtual& erro, const std::string& caminho) {
  ContinuaEmFalha passo(erro);
  if (banco.naoAbriu) throw *banco.naoAbriu;
  passo([&] { banco.Conexao = banco.provedor.NovaConexao(); });
  std::string textoConexao;
  // The password goes in quoted, so that whatever it holds stays the
  // password and can neither add a field nor change one.
  passo([&] { textoConexao = MontaTextoConexao(caminho, banco.senha, banco.modo); });
  passo([&] {
    if (!banco.Conexao)
      Levanta(numero::VariavelDeObjetoNaoDefinida,
              "Variável de objeto não definida: não há conexão para abrir.");
    banco.Conexao->Open(textoConexao);
  });
  // The text carries the password; keep no copy of it around.
  ApagaSegredo(textoConexao);
  if (erro.Number() == 0) return;

  if (banco.quandoNaoAbre == QuandoNaoAbre::LevantaFalha) {
    banco.naoAbriu = Falha(erro.Number(), erro.Description());
    throw *banco.naoAbriu;
  }
  banco.janela.MsgBox(TextoConexaoNaoAbre(caminho, erro.Description()), EstiloCaixa::Critico,
                      "TAVO");
  banco.janela.EncerraPrograma(kStatusFalha);
}

void FechaConexao(ConexaoCompartilhada& banco) {
  if (!banco.Conexao) return;
  if (banco.Conexao->State() == adStateOpen) banco.Conexao->Close();
}

}  // namespace tavo
