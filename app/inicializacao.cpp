#include "app/inicializacao.h"

#include <cstdint>
#include <memory>
#include <string>

#include "app/falha_nao_tratada.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"

namespace tavo {
namespace {

std::string ArquivoControle(const Programa& p) {
  return p.PastaPrograma() + "\\" + kArquivoControle;
}

}  // namespace

void LeControleDoPacote(Programa& p, CaixaTexto& lblTituloVersao) {
  // The database path is fixed; it is set before anything can fail, so
  // that it holds even when the control file is missing.
  p.CaminhoBanco = kCaminhoBanco;

  if (!p.Fso.FileExists(ArquivoControle(p)))
    Levanta(numero::DoPrograma, "O arquivo controle_versao.txt não foi encontrado!");

  std::unique_ptr<LeitorTexto> leitor = p.Fso.OpenTextFile(ArquivoControle(p));

  // Two empty slots to begin with; every line after the first adds one,
  // and each line goes into the newest slot but one, so N lines end up in
  // 0..N-1 with one empty slot after them.
  p.Versoes.assign(2, std::string());
  int16_t contador = 0;
  std::string ultimaLinha;
  while (!leitor->AtEndOfLine()) {
    if (contador > 0) p.Versoes.emplace_back();
    std::string& slot = p.Versoes[p.Versoes.size() - 2];
    slot = leitor->ReadLine();
    ultimaLinha = slot;
    // The counter is 16 bits wide: the 32768th line overflows it.
    contador = SomaInt16(contador, 1);
  }

  lblTituloVersao.DefineTexto("TAVO VERSÃO " + ultimaLinha);
  leitor->Close();
}

void Form_Load(Programa& p, CaixaTexto& lblTituloVersao) {
  if (ExecutaComDesvio(p.Err, [&] { LeControleDoPacote(p, lblTituloVersao); })) return;

  p.janela.MsgBox(TextoFalhaNaoTratada(FaseDaFalha::Inicio, p.Err.Number(), p.Err.Description()),
                  EstiloCaixa::Critico);
  p.janela.EncerraPrograma(kStatusFalha);
}

}  // namespace tavo
