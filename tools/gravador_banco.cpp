#include "tools/gravador_banco.h"

#include <memory>
#include <utility>
#include <variant>

#include "platform/falha.h"

namespace tavo::demo {
namespace {

// The parameters of one statement. The engine takes up to 999, but the
// work to prepare a statement grows with its rows, and about 300 was
// measured fastest.
constexpr size_t kMaximoDeParametros = 300;

std::string InsercaoDeLinhas(const std::string& tabela, size_t colunas, size_t linhas) {
  std::string tupla = "(";
  for (size_t c = 0; c < colunas; ++c) tupla += c ? ",?" : "?";
  tupla += ")";
  std::string r = "INSERT INTO " + tabela + " VALUES ";
  r.reserve(r.size() + linhas * (tupla.size() + 1));
  for (size_t l = 0; l < linhas; ++l) {
    if (l) r += ',';
    r += tupla;
  }
  return r;
}

}  // namespace

void GravadorBanco::Grava(const std::string& tabela, std::vector<Valor> linha) {
  Pendentes& p = pendentes_[tabela];
  if (p.colunas == 0) p.colunas = linha.size();
  if (linha.size() != p.colunas || p.colunas == 0 || p.colunas > kMaximoDeParametros)
    Levanta(numero::FalhaDoBanco, "Linha de " + std::to_string(linha.size()) +
                                      " valores para a tabela " + tabela + " de " +
                                      std::to_string(p.colunas) + " colunas.");
  for (Valor& v : linha) p.valores.push_back(std::move(v));
  if (++p.linhas == kMaximoDeParametros / p.colunas) Descarrega(tabela, p);
}

void GravadorBanco::Descarrega(const std::string& tabela, Pendentes& p) {
  if (p.linhas == 0) return;
  const bool cheia = p.linhas == kMaximoDeParametros / p.colunas;
  if (cheia && p.instrucaoCheia.empty())
    p.instrucaoCheia = InsercaoDeLinhas(tabela, p.colunas, p.linhas);
  conexao_.Execute(cheia ? p.instrucaoCheia : InsercaoDeLinhas(tabela, p.colunas, p.linhas),
                   p.valores);
  p.valores.clear();
  p.linhas = 0;
}

void GravadorBanco::Conclui() {
  for (auto& [tabela, p] : pendentes_) Descarrega(tabela, p);
}

int64_t GravadorBanco::Pragma(const std::string& nome) {
  auto rs = provedor_.NovoRecordset();
  rs->Open("PRAGMA " + nome, conexao_);
  const Valor v = rs->Field(nome);
  rs->Close();
  return static_cast<int64_t>(ComoNumero(v));
}

int64_t GravadorBanco::Tamanho() {
  Conclui();
  // Pages still in the cache count: the file grows by them at the commit.
  return Pragma("page_count") * Pragma("page_size");
}

}  // namespace tavo::demo
