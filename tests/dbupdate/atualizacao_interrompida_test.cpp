/*
 * Tests what is kept about an update that was cut short: a mark file with the phase it was in, and
 * the sentences built from that mark about what happened and what the next run does. Marks are
 * written with GravaMarca, read back with LeMarca and passed to the describing functions;
 * AtualizacaoInterrompida is tested over the whole way from file to text. The remaining tests
 * cover which versions count as pending or applied and which names may be used for a file.
 */
#include "dbupdate/atualizacao_interrompida.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbupdate/nome_seguro.h"
#include "platform/texto.h"
#include "tests/dbupdate/ambiente_banco.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using Linhas = std::vector<std::string>;

MarcaDaAtualizacao Marca(FaseDaAtualizacao fase, const std::string& versao = "") {
  MarcaDaAtualizacao m;
  m.inicio = "06/12/2007 10:00:00";
  m.pacote = "C:\\temp_atualiza_tavo";
  m.fase = fase;
  m.versao = versao;
  return m;
}

// Each phase written is the phase read back, the new copy gone; the mark
// replaced phase by phase; removed, it reads as none.
TEST(MarcaDaAtualizacaoTeste, GravadaLidaSubstituidaERemovida) {
  teste::PastaTemporaria pasta;
  const fs::path arquivo = ArquivoDaMarca(pasta.caminho());
  // A missing file reads as no value, unlike a file that is there but cannot be understood.
  EXPECT_FALSE(LeMarca(arquivo).has_value());
  for (const auto fase :
       {FaseDaAtualizacao::Backup, FaseDaAtualizacao::Copia, FaseDaAtualizacao::Ajustes,
        FaseDaAtualizacao::Versao, FaseDaAtualizacao::Remocao}) {
    GravaMarca(arquivo, Marca(fase, fase == FaseDaAtualizacao::Versao ? "2005.3" : ""));
    const auto lida = LeMarca(arquivo);
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->fase, fase);
    EXPECT_EQ(lida->inicio, "06/12/2007 10:00:00");
    EXPECT_EQ(lida->pacote, "C:\\temp_atualiza_tavo");
    EXPECT_EQ(lida->versao, fase == FaseDaAtualizacao::Versao ? "2005.3" : "");
    // Counts the entries of the folder: a helper file left behind by the replacement would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 1)
        << "only the mark itself";
  }
  // A value cannot break the file into more lines than it has.
  auto comQuebra = Marca(FaseDaAtualizacao::Versao, "2005.3\nfase=backup");
  // Written as it stands, this version would add a second line 'fase=backup' that could change the
  // phase read back.
  GravaMarca(arquivo, comQuebra);
  EXPECT_EQ(LeMarca(arquivo)->fase, FaseDaAtualizacao::Versao);

  ApagaMarca(arquivo);
  EXPECT_FALSE(LeMarca(arquivo).has_value());
  ApagaMarca(arquivo);  // a missing mark is no failure
}

// A mark that cannot be understood still says that a run was interrupted.
TEST(MarcaDaAtualizacaoTeste, IlegivelContinuaSendoUmaInterrupcao) {
  teste::PastaTemporaria pasta;
  const fs::path arquivo = ArquivoDaMarca(pasta.caminho());
  // An empty file, one with unreadable bytes and one with an unknown phase name all give
  // Desconhecida, so callers have to expect that phase besides the five written above.
  for (const std::string& conteudo :
       {std::string(), std::string("lixo\x01\xff"), std::string("fase=outra\n")}) {
    teste::EscreveArquivo(arquivo, conteudo);
    const auto lida = LeMarca(arquivo);
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->fase, FaseDaAtualizacao::Desconhecida);
    EXPECT_NE(DescreveInterrupcao(*lida).find("foi interrompida"), std::string::npos);
  }
}

TEST(MarcaDaAtualizacaoTeste, OQueSeDizDeCadaFase) {
  // The rows for 2005.3 share one mark, so only the flags tell them apart: with neither set
  // nothing of the version stayed, with aplicada it is there whole, and with controla it cannot be
  // undone.
  struct {
    MarcaDaAtualizacao marca;
    bool aplicada, controla;
    const char* interrupcao;
    const char* proxima;
  } casos[] = {
      {Marca(FaseDaAtualizacao::Backup), false, false, "durante a cópia de segurança.",
       "Nada tinha sido alterado"},
      {Marca(FaseDaAtualizacao::Copia), false, false, "durante a cópia dos arquivos.",
       "O banco de dados não tinha sido alterado"},
      {Marca(FaseDaAtualizacao::Ajustes), false, false, "durante os ajustes do banco de dados.",
       "foram desfeitos"},
      {Marca(FaseDaAtualizacao::Versao, "2005.3"), false, false, "durante a versão 2005.3.",
       "Nada da versão 2005.3 ficou no banco de dados"},
      {Marca(FaseDaAtualizacao::Versao, "2005.3"), true, false, "durante a versão 2005.3.",
       "A versão 2005.3 foi aplicada por inteiro"},
      {Marca(FaseDaAtualizacao::Versao, "2005.3"), false, true, "durante a versão 2005.3.",
       "não pode ser desfeito"},
      {Marca(FaseDaAtualizacao::Remocao), false, false, "durante a remoção dos arquivos",
       "termina de remover os arquivos do pacote"},
  };
  for (const auto& c : casos) {
    const std::string interrupcao = DescreveInterrupcao(c.marca);
    SCOPED_TRACE(interrupcao);
    // rfind with position 0 looks only at the start, so a result of 0 means that the sentence
    // begins with this text.
    EXPECT_EQ(interrupcao.rfind("A atualização iniciada em 06/12/2007 10:00:00 a partir de "
                                "C:\\temp_atualiza_tavo foi interrompida ",
                                0),
              0u);
    EXPECT_NE(interrupcao.find(c.interrupcao), std::string::npos);
    const std::string proxima = DescreveProximaExecucao(c.marca, c.aplicada, c.controla);
    EXPECT_NE(proxima.find(c.proxima), std::string::npos) << proxima;
    EXPECT_NE(LCase(proxima).find("a próxima execução"), std::string::npos) << proxima;
    // The same forecast, worded for the run that is itself taking over; without the last argument
    // it speaks of the next one.
    const std::string esta =
        DescreveProximaExecucao(c.marca, c.aplicada, c.controla, QuemRetoma::EstaExecucao);
    EXPECT_NE(LCase(esta).find("esta execução"), std::string::npos) << esta;
  }
}

// A version is pending when its component 1 is above the installed one: 4 over 3 counts even if 3
// follows it in the list, while 2006.1 counts as 1 and does not. A line or label that cannot be
// read gives true, so the run takes place and reports the problem itself.
TEST(VersoesPendentes, PelaRegraDaSequencia) {
  struct {
    Linhas versoes;  // with the empty last position
    const char* instalada;
    bool pendente;
  } casos[] = {
      {{"2005.2", "2005.3", ""}, "2005.3.x", false},
      {{"2005.2", "2005.3", ""}, "2005.2.x", true},
      {{"2006.1", ""}, "2005.3.x", false},  // only component 1 orders
      {{"2005.4", "2005.3", ""}, "2005.3.x", true},
      {{"", ""}, "2005.3.x", true},        // nothing readable: let the run say it
      {{"2005.x", ""}, "2005.3.x", true},  // a line without a number
      {{"2005.2", ""}, "", true},          // a label without one
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.instalada);
    EXPECT_EQ(HaVersaoPendente(c.versoes, c.instalada), c.pendente);
  }
  // Equal and lower both count as applied: 3 and 2 against an installed 3. An empty label gives
  // false, so a version is not taken for applied without an installed number.
  EXPECT_TRUE(VersaoJaAplicada("2005.3", "2005.3.x"));
  EXPECT_TRUE(VersaoJaAplicada("2005.2", "2005.3.x"));
  EXPECT_FALSE(VersaoJaAplicada("2005.4", "2005.3.x"));
  EXPECT_FALSE(VersaoJaAplicada("2005.4", ""));
}

// For the check: nothing when no run was interrupted; otherwise which run
// and what the next does, by the same words as the run itself.
TEST(VersoesPendentes, AtualizacaoInterrompidaParaAVerificacao) {
  teste::AmbienteBanco amb;
  const std::string pastaPrograma = "C:\\pacote";
  // Asked before the backup folder exists, which must read as no interruption.
  EXPECT_TRUE(AtualizacaoInterrompida(amb.fso(), pastaPrograma, "2005.2.x").empty());

  const fs::path backup = amb.raiz() / "inetpub/wwwroot/tavo/bkp_atualizacao";
  fs::create_directories(backup);
  GravaMarca(ArquivoDaMarca(backup), Marca(FaseDaAtualizacao::Versao, "2005.3"));
  // The script has its own begin and commit batches, so its work can become final before the
  // version is recorded. This is what selects the warning expected below.
  amb.EscreveNoPrograma("2005.3.txt", "begin\r\nGO\r\ncommit\r\nGO\r\n");

  const Linhas pendente = AtualizacaoInterrompida(amb.fso(), pastaPrograma, "2005.2.x");
  ASSERT_EQ(pendente.size(), 2u);
  EXPECT_EQ(pendente[0], DescreveInterrupcao(Marca(FaseDaAtualizacao::Versao, "2005.3")));
  EXPECT_NE(pendente[1].find("não pode ser desfeito"), std::string::npos) << pendente[1];

  // Same mark and same script, but with 3 installed: that the version was applied outweighs the
  // script's own transaction control.
  const Linhas aplicada = AtualizacaoInterrompida(amb.fso(), pastaPrograma, "2005.3.x");
  ASSERT_EQ(aplicada.size(), 2u);
  EXPECT_NE(aplicada[1].find("foi aplicada por inteiro"), std::string::npos) << aplicada[1];
}

// For their dots only the whole names '.' and '..' are refused; 'a..b', '..x' and even the empty
// name pass. Separators, the colon and control characters, 0x7f included, are refused inside
// longer names too.
TEST(NomeSeguro, UmaRegraParaOArquivoEOScript) {
  for (const char* bom : {"2005.0.x", "2005.0..x", "..x", "2005", "", "Versão 3", "a..b"})
    EXPECT_TRUE(NomeSeguroParaArquivo(bom)) << bom;
  for (const char* ruim :
       {".", "..", "a\\b", "a/b", "c:x", "2005\x01", "2005\x7f", "\t", "..\\..\\x", "2005.3\n"})
    EXPECT_FALSE(NomeSeguroParaArquivo(ruim)) << ruim;
  // Each control character becomes one '?', so the name keeps its length and stays on one line in
  // a message.
  EXPECT_EQ(NomeLegivel("2005\x01.3\n"), "2005?.3?");
}

}  // namespace
}  // namespace tavo
