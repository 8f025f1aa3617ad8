#include "dbupdate/conexao.h"

#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/interface_janela.h"
#include "platform/modos_falha.h"
#include "platform/texto_conexao.h"

namespace tavo {
namespace {

constexpr int32_t kVariavelDeObjetoNaoDefinida = 91;

}  // namespace

void AbreConexao(Programa& p, const std::string& caminho) {
  ContinuaEmFalha passo(p.Err);
  passo([&] { p.Conexao = p.provedor.NovaConexao(); });
  std::string textoConexao;
  // The password goes in quoted, so that whatever it holds stays the
  // password and can neither add a field nor change one.
  passo([&] { textoConexao = MontaTextoConexao(caminho, p.senhaBanco); });
  passo([&] {
    if (!p.Conexao)
      Levanta(kVariavelDeObjetoNaoDefinida,
              "Variável de objeto não definida: não há conexão para abrir.");
    p.Conexao->Open(textoConexao);
  });
  // The text carries the password; keep no copy of it around.
  for (char& c : textoConexao) *static_cast<volatile char*>(&c) = '\0';
  if (!p.Err.Definido()) return;

  p.janela.MsgBox("Não foi possivel abrir uma conexão com o '" + caminho +
                      "'.\r\nMotivo: " + p.Err.Description(),
                  estilo::Critico, "TAVO");
  p.janela.EncerraPrograma(2);
}

void FechaConexao(Programa& p) {
  if (!p.Conexao) return;
  if (p.Conexao->State() == adStateOpen) p.Conexao->Close();
}

}  // namespace tavo
