/*
 * Applies the built-in adjustments, then walks the version list in order and runs the script of
 * each line numbered above the installed version. The installed label is read from the database
 * again on every pass, so the record one script leaves decides whether the next line runs. A
 * script that fails hands back its block of text, which joins the report and ends the walk; the
 * description of any failure still in `erro` is added last.
 */
#include "dbupdate/atualiza_banco.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "dbupdate/aplica_ajustes_fixos.h"
#include "dbupdate/executa_script_versao.h"
#include "dbupdate/versao_banco.h"
#include "dbupdate/versoes_pendentes.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/conversao.h"
#include "platform/erro_atual.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

// The last index the loop visits, held as the loop's own 16-bit counter
// holds it.
int16_t UltimoIndice(const std::vector<std::string>& versoes) {
  if (versoes.empty())
    Levanta(numero::IndiceForaDoIntervalo,
            "Subscrito fora do intervalo: a lista de versões está vazia");
  const auto limite = static_cast<int64_t>(LinhasVisitadas(versoes)) - 1;
  // Tested while the value is still 64 bits wide: an index of 32768 does not fit int16_t, and the
  // cast below would silently change it.
  if (limite > std::numeric_limits<int16_t>::max())
    Levanta(numero::Estouro, "Estouro: a lista de versões tem mais de 32767 linhas");
  return static_cast<int16_t>(limite);
}

}  // namespace

uint64_t VersoesPendentes(const std::vector<std::string>& versoes, size_t primeiro,
                          int16_t instalada) {
  return ListaVersoesPendentes(versoes, primeiro, instalada).linhas.size();
}

std::string AtualizaBanco(ConexaoCompartilhada& banco, SistemaArquivos& fso, const Relogio& relogio,
                          const std::string& pastaPrograma, const std::string& caminhoBanco,
                          const std::vector<std::string>& versoes, ErroAtual& erro,
                          ObservadorAtualizacao& observador, Andamento& andamento) {
  std::string relatorio;
  uint64_t aplicando = 0, pendentes = 0;
  (void)ExecutaComDesvio(erro, [&] {
    AplicaAjustesFixos(banco, relogio, caminhoBanco, erro);

    // Without the control file no version could be looked at; that must
    // never read as a successful update.
    if (!fso.FileExists(TiraBarraFinal(pastaPrograma) + "\\" + kArquivoControle))
      Levanta(numero::DoPrograma,
              std::string("O arquivo ") + kArquivoControle + " não foi encontrado!");

    const int16_t ultimo = UltimoIndice(versoes);
    for (int16_t i = 0; i <= ultimo; i = SomaInt16(i, 1)) {
      const std::string& linha = versoes[static_cast<size_t>(i)];
      const std::string instalada = LeVersaoBanco(banco, caminhoBanco, erro);
      const int16_t daLinha = NumeroDaVersao(linha);
      const int16_t daInstalada = NumeroDaVersao(instalada);
      // Equal counts as installed: with 3 in the database, lines numbered 2 and 3 are passed over
      // and 4 runs.
      if (daInstalada >= daLinha) continue;

      // The post-increment makes this true only at the first line that runs, so the total is
      // counted once, before any script changes the installed label. `aplicando` is already 1 when
      // `andamento` hears of it: three pending versions are announced as 1 of 3, 2 of 3 and 3 of
      // 3.
      if (aplicando++ == 0)
        pendentes = VersoesPendentes(versoes, static_cast<size_t>(i), daInstalada);
      andamento.Versao(aplicando, pendentes);
      observador.VersaoComeca(linha);
      const auto inicio = std::chrono::steady_clock::now();
      // The label is read again inside the version's transaction, so that
      // what the script itself wrote into the record is what is compared.
      const std::string bloco = ExecutaScriptVersao(
          banco, fso, pastaPrograma, caminhoBanco, erro, linha, [&](ConexaoBanco& conexao) {
            GravaVersaoNaConexao(conexao, relogio, LeVersaoNaConexao(banco.provedor, conexao),
                                 linha);
          });
      relatorio += bloco;
      if (!bloco.empty()) {
        observador.VersaoFalhou(linha, bloco);
        // Leaves only the lambda; the lines after it still complete and return the report.
        return;
      }
      observador.VersaoAplicada(linha, std::chrono::steady_clock::now() - inicio);
    }
  });
  if (erro.Number() != 0) relatorio += erro.Description();
  return relatorio;
}

}  // namespace tavo
