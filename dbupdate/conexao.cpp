#include "dbupdate/conexao.h"

#include "nucleo/interface_janela.h"
#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/texto_conexao.h"

namespace tavo {
void AbreConexao(Programa& p, ErroAtual& erro, const std::string& caminho) {
  ContinuaEmFalha passo(erro);
  passo([&] { p.Conexao = p.provedor.NovaConexao(); });
  std::string textoConexao;
  // The password goes in quoted, so that whatever it holds stays the
  // password and can neither add a field nor change one.
  passo([&] { textoConexao = MontaTextoConexao(caminho, p.senhaBanco); });
  passo([&] {
    if (!p.Conexao)
      Levanta(numero::VariavelDeObjetoNaoDefinida,
              "Variável de objeto não definida: não há conexão para abrir.");
    p.Conexao->Open(textoConexao);
  });
  // The text carries the password; keep no copy of it around.
  for (char& c : textoConexao) *static_cast<volatile char*>(&c) = '\0';
  if (erro.Number() == 0) return;

  p.janela.MsgBox("Não foi possivel abrir uma conexão com o '" + caminho +
                      "'.\r\nMotivo: " + erro.Description(),
                  EstiloCaixa::Critico, "TAVO");
  p.janela.EncerraPrograma(2);
}

void FechaConexao(Programa& p) {
  if (!p.Conexao) return;
  if (p.Conexao->State() == adStateOpen) p.Conexao->Close();
}

}  // namespace tavo
