// The settings reader against any file: a password line the fuzzer writes,
// as the operator's guide does, then the fuzzer's own lines.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/configuracao.h"
#include "platform/falha.h"
#include "platform/numeros_falha.h"
#include "tests/fuzz/arquivo_da_vez.h"
#include "tests/fuzz/confere.h"

using namespace tavo;

namespace {

// Plain letters and digits, read as themselves however the value is read.
constexpr std::string_view kMarca = "MarcaDaSenha7Q";

// A password written as it is, with no quotes around it: no blank or quote
// at its ends, nothing that ends its line, and no ";" (an older reading took
// " ;" for a comment). Short enough for any line limit.
bool EscritaComoEh(std::string_view senha) {
  if (senha.empty() || senha.size() > 150) return false;
  const auto ponta = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
  if (ponta(senha.front()) || ponta(senha.back())) return false;
  return senha.find_first_of(std::string_view("\r\n\0;", 4)) == std::string_view::npos;
}

std::string LinhaDaSenha(uint8_t forma, std::string_view senha) {
  static constexpr std::string_view kChaves[] = {"senha", "SENHA", "Senha"};
  static constexpr std::string_view kSeparadores[] = {" = ", "=", "\t:\t", " =  "};
  return std::string(kChaves[forma % 3]) + std::string(kSeparadores[(forma / 3) % 4]) +
         std::string(senha) + ((forma & 0x80) ? "\r\n" : "\n");
}

struct Resultado {
  bool leu = false;
  Configuracao configuracao;
  int32_t numero = 0;
  std::string descricao;
};

Resultado Le(fuzz::ArquivoDaVez& arquivo, const std::string& texto) {
  arquivo.Escreve(texto);
  Resultado r;
  try {
    r.configuracao = LeConfiguracao(arquivo.Caminho());
    r.leu = true;
  } catch (const Falha& f) {
    r.numero = f.numero();
    r.descricao = f.descricao();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  static fuzz::ArquivoDaVez arquivo("atualizatavo.ini");
  FuzzedDataProvider entrada(dados, tamanho);
  std::string senha = entrada.ConsumeRandomLengthString(160);
  if (!EscritaComoEh(senha)) senha = kMarca;
  const uint8_t forma = entrada.ConsumeIntegral<uint8_t>();
  const std::string corpo = entrada.ConsumeRemainingBytesAsString();

  const Resultado comSenha = Le(arquivo, "[banco]\n" + LinhaDaSenha(forma, senha) + corpo);
  const Resultado comMarca = Le(arquivo, "[banco]\n" + LinhaDaSenha(forma, kMarca) + corpo);

  // The password's value changes nothing but the password: the same file
  // with another one reads or fails alike, and its failure says the same.
  TAVO_CONFERE(comSenha.leu == comMarca.leu);
  TAVO_CONFERE(comSenha.numero == comMarca.numero);
  TAVO_CONFERE(comSenha.descricao == comMarca.descricao);

  if (comMarca.leu) {
    const Configuracao& c = comMarca.configuracao;
    TAVO_CONFERE(comSenha.configuracao.senhaBanco == senha);
    TAVO_CONFERE(c.senhaBanco == kMarca);
    TAVO_CONFERE(comSenha.configuracao.esperaBanco == c.esperaBanco);
    TAVO_CONFERE(c.esperaBanco.count() >= 0 && c.esperaBanco.count() <= 3600);
    // Every drive it maps is a folder that exists; Z: stays the root.
    for (char letra = 'A'; letra <= 'Y'; ++letra) {
      const auto pasta = c.unidades.Pasta(letra);
      TAVO_CONFERE(pasta == comSenha.configuracao.unidades.Pasta(letra));
      if (pasta) TAVO_CONFERE(pasta->is_absolute() && std::filesystem::is_directory(*pasta));
    }
    TAVO_CONFERE(c.unidades.Pasta('z') == std::filesystem::path("/"));
  } else {
    // A bad file fails with 13, naming the file; none of it may be taken
    // for a file that cannot be read.
    TAVO_CONFERE(comMarca.numero == numero::TiposIncompativeis);
    TAVO_CONFERE(comMarca.descricao.find(arquivo.Caminho()) != std::string::npos);
    // The password never shows in a failure (unless the fuzzer wrote it in
    // another line too, where it is no password).
    if (corpo.find(kMarca) == std::string::npos)
      TAVO_CONFERE(comMarca.descricao.find(kMarca) == std::string::npos);
  }
  return 0;
}
