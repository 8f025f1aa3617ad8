#include "platform/texto_conexao.h"

#include <string_view>
#include <vector>

#include "platform/texto.h"

namespace tavo {
namespace {

constexpr std::string_view kChaveSenha = "Jet OLEDB:Database Password";

// Keys a connection text for this provider may carry. A piece that starts
// with one of them begins a new pair even inside a password.
bool ChaveConhecida(std::string_view chave) {
  static const std::vector<std::string_view> chaves = {
      "Provider", "Data Source",         "Persist Security Info", "User ID",         "Password",
      "Mode",     "Extended Properties", "Locale Identifier",     "Initial Catalog", "File Name",
  };
  for (auto c : chaves)
    if (IgualSemCaixa(chave, c)) return true;
  constexpr std::string_view jet = "Jet OLEDB:";
  return chave.size() > jet.size() && IgualSemCaixa(chave.substr(0, jet.size()), jet);
}

}  // namespace

TextoConexao LeTextoConexao(const std::string& texto) {
  TextoConexao r;
  bool dentroDaSenha = false;
  for (const std::string& peca : Split(texto, ';')) {
    size_t igual = peca.find('=');
    std::string chave = igual == std::string::npos ? std::string() : Trim(peca.substr(0, igual));
    if (igual == std::string::npos || !ChaveConhecida(chave)) {
      // Not a pair of ours: inside a password it is part of the password.
      if (dentroDaSenha) r.senha += ";" + peca;
      continue;
    }
    dentroDaSenha = false;
    std::string valor = peca.substr(igual + 1);
    if (IgualSemCaixa(chave, "Provider")) {
      r.provider = valor;
      r.temProvider = true;
    } else if (IgualSemCaixa(chave, "Data Source")) {
      r.dataSource = valor;
      r.temDataSource = true;
    } else if (IgualSemCaixa(chave, kChaveSenha)) {
      r.senha = valor;
      dentroDaSenha = true;
    }
  }
  return r;
}

}  // namespace tavo
