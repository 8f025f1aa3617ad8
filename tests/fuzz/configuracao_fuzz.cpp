// The settings reader against any file. The password line comes first, as
// the operator's guide writes it; the fuzzer's bytes follow it.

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
constexpr std::string_view kSenha = "MarcaDaSenha7Q";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  static fuzz::ArquivoDaVez arquivo("atualizatavo.ini");
  const std::string_view corpo(reinterpret_cast<const char*>(dados), tamanho);
  arquivo.Escreve("[banco]\nsenha = " + std::string(kSenha) + "\n" + std::string(corpo));

  try {
    const Configuracao c = LeConfiguracao(arquivo.Caminho());
    // A file that reads holds that one password, and a wait within bounds.
    TAVO_CONFERE(c.senhaBanco == kSenha);
    TAVO_CONFERE(c.esperaBanco.count() >= 0 && c.esperaBanco.count() <= 3600);
    // Every drive it maps is a folder that exists; Z: stays the root.
    for (char letra = 'A'; letra <= 'Y'; ++letra) {
      const auto pasta = c.unidades.Pasta(letra);
      if (!pasta) continue;
      TAVO_CONFERE(pasta->is_absolute() && std::filesystem::is_directory(*pasta));
    }
    TAVO_CONFERE(c.unidades.Pasta('z') == std::filesystem::path("/"));
  } catch (const Falha& f) {
    // A bad file fails with 13; none of it may be taken for unreadable.
    TAVO_CONFERE(f.numero() == numero::TiposIncompativeis);
    TAVO_CONFERE(f.descricao().find(arquivo.Caminho()) != std::string::npos);
    // The password never shows in a failure (unless the fuzzer wrote it
    // elsewhere in the file, where it is no password).
    if (corpo.find(kSenha) == std::string_view::npos)
      TAVO_CONFERE(f.descricao().find(kSenha) == std::string::npos);
  }
  return 0;
}
