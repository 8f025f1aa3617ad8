// The connection text reader against any text, and against the texts the
// program builds itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/falha.h"
#include "platform/numeros_falha.h"
#include "platform/texto_conexao.h"
#include "tests/fuzz/confere.h"

using namespace tavo;

namespace {

void ConfereMesmosValores(const TextoConexao& lido, const std::string& caminho,
                          const std::string& senha, ModoAcesso modo) {
  TAVO_CONFERE(lido.temDataSource);
  TAVO_CONFERE(lido.dataSource == caminho);
  TAVO_CONFERE(lido.senha == senha);
  TAVO_CONFERE(lido.modo == modo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  FuzzedDataProvider entrada(dados, tamanho);
  const std::string caminho = entrada.ConsumeRandomLengthString(256);
  const std::string senha = entrada.ConsumeRandomLengthString(256);
  const ModoAcesso modo =
      entrada.ConsumeBool() ? ModoAcesso::SoLeitura : ModoAcesso::LeituraEEscrita;
  const std::string texto = entrada.ConsumeRemainingBytesAsString();

  // Whatever the path and the password hold, the text the program builds
  // for them reads back as them.
  const TextoConexao montado = LeTextoConexao(MontaTextoConexao(caminho, senha, modo));
  TAVO_CONFERE(montado.temProvider);
  ConfereMesmosValores(montado, caminho, senha, modo);

  // A quoted value is one value, whatever it holds, wherever it stands.
  const TextoConexao aspas =
      LeTextoConexao("Jet OLEDB:Database Password=" + ValorEntreAspas(senha) +
                     " ; Data Source = " + ValorEntreAspas(caminho) + "\t;Mode=ReadWrite");
  ConfereMesmosValores(aspas, caminho, senha, ModoAcesso::LeituraEEscrita);

  // Any other text is read or fails as the provider does; what was read,
  // built again by the program, reads back the same.
  try {
    const TextoConexao lido = LeTextoConexao(texto);
    const TextoConexao deNovo =
        LeTextoConexao(MontaTextoConexao(lido.dataSource, lido.senha, lido.modo));
    ConfereMesmosValores(deNovo, lido.dataSource, lido.senha, lido.modo);
  } catch (const Falha& f) {
    TAVO_CONFERE(f.numero() == numero::FalhaDoBanco);
  }
  return 0;
}
