// The rehearsal killed with kill -9 at each of its stages: its copy of the
// database and the private folder holding it are gone soon after, however
// far it got, and nothing else anywhere has changed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/processo_em_curso.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

// The folders and files below the temporary folder, by name.
std::vector<std::string> Conteudo(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    nomes.push_back(fs::relative(e.path(), pasta).string());
  return nomes;
}

struct PontoDeMorte {
  const char* nome;
  // When the rehearsal is killed: true once it got there.
  std::function<bool(const ProcessoEmCurso&, const fs::path& temporaria)> chegou;
};

TEST(EnsaioMorto, Kill9EmCadaEtapaNaoDeixaACopiaNemMudaNada) {
  const PontoDeMorte pontos[] = {
      {"a pasta privada acaba de ser feita",
       [](const ProcessoEmCurso&, const fs::path& t) { return !fs::is_empty(t); }},
      {"a cópia está sendo tirada",
       [](const ProcessoEmCurso&, const fs::path& t) {
         for (const auto& e : fs::recursive_directory_iterator(t))
           if (e.path().filename() == "QUEL_DAT.mdb") return true;
         return false;
       }},
      {"uma versão roda na cópia",
       [](const ProcessoEmCurso& p, const fs::path&) {
         return p.Saida().find("[ok] Versão 2005.2: ") != std::string::npos;
       }},
  };
  for (const PontoDeMorte& ponto : pontos) {
    SCOPED_TRACE(ponto.nome);
    EscolaDeTeste e;
    // 2005.3 keeps the engine busy long enough to be killed inside it.
    const fs::path pacote = e.MontaPacote(
        "pacote",
        {{"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer)\r\nGO\r\n"},
         {"2005.3.txt",
          "INSERT INTO AVE_AVISO WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
          "WHERE i < 30000000) SELECT count(*) FROM n\r\nGO\r\n"}},
        kControleDuasVersoes);
    PastaTemporaria temporaria, saidas;
    const auto antes = FotografiaDaArvore(e.unidadeC());

    ProcessoEmCurso ensaio({(pacote / "AtualizaTavo").string(), "--ensaiar"},
                           {{"ATUALIZATAVO_CONFIG", e.ArquivoDeConfiguracao()},
                            {"TMPDIR", temporaria.caminho().string()},
                            {"DISPLAY", ""}},
                           saidas.caminho());
    const bool chegou = ensaio.EsperaAte([&] { return ponto.chegou(ensaio, temporaria.caminho()); },
                                         std::chrono::seconds(60));
    ASSERT_TRUE(chegou) << "o ensaio terminou antes: " << ensaio.Saida() << ensaio.Erros();
    ensaio.MataSoOPrograma();
    EXPECT_EQ(ensaio.Espera(), -1);

    // The guard removes what was left; it is given time, not a deadline.
    EXPECT_TRUE(
        Aguarda([&] { return fs::is_empty(temporaria.caminho()); }, std::chrono::seconds(30)))
        << "sobrou na pasta temporária: "
        << ::testing::PrintToString(Conteudo(temporaria.caminho()));
    EXPECT_EQ(FotografiaDaArvore(e.unidadeC()), antes);
  }
}

}  // namespace
}  // namespace tavo::teste
