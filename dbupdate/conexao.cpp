#include "dbupdate/conexao.h"

#include "platform/banco.h"
#include "platform/falha.h"
#include "platform/interface_janela.h"
#include "platform/modos_falha.h"

namespace tavo {
namespace {

constexpr int32_t kVariavelDeObjetoNaoDefinida = 91;

}  // namespace

void AbreConexao(Programa& p, const std::string& caminho) {
  ContinuaEmFalha passo(p.Err);
  passo([&] { p.Conexao = p.provedor.NovaConexao(); });
  std::string textoConexao;
  passo([&] {
    textoConexao = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + caminho +
                   ";Persist Security Info=False;Jet OLEDB:Database Password=" + p.senhaBanco;
  });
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
