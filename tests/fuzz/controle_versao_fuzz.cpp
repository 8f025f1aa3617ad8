// The control file's reader against any bytes: the encoding it settles on,
// the lines it hands out, and the UTF-8 check fed a piece at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codificacao.h"
#include "platform/falha.h"
#include "platform/leitor_texto_arquivo.h"
#include "platform/numeros_falha.h"
#include "tests/fuzz/arquivo_da_vez.h"
#include "tests/fuzz/confere.h"

using namespace tavo;

namespace {

// The reader takes the file a block of 64 KiB at a time. An input whose
// first byte is F0 to FF (never the start of a version line) is put behind
// older version lines, its rest starting 16 to 1 bytes before the block's
// end, so that what it holds straddles the border. Reading that far costs
// the instrumented reader dearly, so only these inputs pay for it.
constexpr size_t kBloco = 64 * 1024;

std::string Conteudo(std::string_view bytes) {
  const unsigned char primeiro = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  if (primeiro < 0xF0) return std::string(bytes);
  const size_t antes = kBloco - 16 + (primeiro & 0x0F);
  std::string r;
  r.reserve(antes + bytes.size());
  const std::string versaoAntiga = "9.9.9" + std::string(58, ' ') + "\n";
  while (r.size() < antes) r += versaoAntiga;
  r.resize(antes);
  r.append(bytes.substr(1));
  return r;
}

// The lines as the reader must hand them out: split at CR LF, CR or LF, no
// line after a final terminator; in UTF-8 as they are (without the mark),
// else read as Windows-1252.
std::vector<std::string> LinhasEsperadas(std::string_view texto) {
  const bool utf8 = EhUtf8Valido(texto);
  if (utf8 && texto.substr(0, kMarcaUtf8.size()) == kMarcaUtf8) texto.remove_prefix(3);
  std::vector<std::string> linhas;
  size_t i = 0;
  while (i < texto.size()) {
    size_t fim = texto.find_first_of("\r\n", i);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view linha = texto.substr(i, fim - i);
    linhas.push_back(utf8 ? std::string(linha) : Windows1252ParaUtf8(linha));
    i = fim;
    if (texto.substr(i, 2) == "\r\n")
      i += 2;
    else if (i < texto.size())
      ++i;
  }
  return linhas;
}

// The block-at-a-time check agrees with the check of the whole, wherever
// the blocks are cut.
void ConfereVerificadorEmPedacos(std::string_view bytes) {
  const bool inteiro = EhUtf8Valido(bytes);
  for (size_t passo : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, bytes.size() / 2 + 1}) {
    VerificadorUtf8 v;
    for (size_t i = 0; i < bytes.size(); i += passo)
      v.Acrescenta(bytes.data() + i, std::min(passo, bytes.size() - i));
    TAVO_CONFERE(v.Termina() == inteiro);
  }
}

int32_t NumeroDaFalha(LeitorTexto& leitor) {
  try {
    leitor.ReadLine();
  } catch (const Falha& f) {
    return f.numero();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  static fuzz::ArquivoDaVez arquivo("controle_versao.txt");
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  if (tamanho <= 4096) ConfereVerificadorEmPedacos(bytes);

  // Decoding always gives valid UTF-8.
  TAVO_CONFERE(EhUtf8Valido(Windows1252ParaUtf8(bytes)));

  const std::string conteudo = Conteudo(bytes);
  arquivo.Escreve(conteudo);
  const std::vector<std::string> esperadas = LinhasEsperadas(conteudo);

  LeitorTextoArquivo leitor(arquivo.Caminho(), "controle_versao.txt");
  std::string todas;
  for (const std::string& esperada : esperadas) {
    // The start-up loop stops at the first line that is empty.
    TAVO_CONFERE(leitor.AtEndOfLine() == esperada.empty());
    const std::string linha = leitor.ReadLine();
    TAVO_CONFERE(linha == esperada);
    todas += linha + '\n';
  }
  // Every line is valid UTF-8, whatever the file held (joined by an ASCII
  // character, they are valid together exactly when each one is).
  TAVO_CONFERE(EhUtf8Valido(todas));
  TAVO_CONFERE(leitor.AtEndOfLine());
  TAVO_CONFERE(NumeroDaFalha(leitor) == numero::EntradaAposFimDoArquivo);
  leitor.Close();
  TAVO_CONFERE(NumeroDaFalha(leitor) == numero::ArquivoFechado);
  return 0;
}
