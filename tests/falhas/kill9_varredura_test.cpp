// kill -9 of the installed program at many moments of one whole update run
// from the temporary folder: during the backup, the copy, the built-in
// adjustments, inside each version's batches, between a version's record and
// the next, and while the package's files are removed. The moments are
// chosen by what the run shows from outside (its mark of where it stands,
// the scripts it removed) and a delay after it; whatever the moment the kill
// actually lands on, the database must hold whole versions only, matching
// its recorded version, and the next run must finish the update with every
// version applied exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/relogio.h"
#include "platform/texto.h"
#include "platform/trava_atualizacao.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/processo_em_curso.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

constexpr int kLotes = 8;
constexpr int kLinhasPorLote = 4000;
const std::vector<std::string> kVersoes = {"2005.2", "2005.3", "2005.4"};

std::string Tabela(const std::string& versao) {
  std::string t = "t_" + versao;
  for (char& c : t)
    if (c == '.') c = '_';
  return t;
}

// Each version creates its own table (so that a second application fails
// at once) and fills it in several batches.
std::string ScriptDaVersao(const std::string& versao) {
  const std::string tabela = Tabela(versao);
  std::string s = "CREATE TABLE " + tabela + " (n integer primary key, v text)\r\nGO\r\n";
  for (int i = 0; i < kLotes; ++i)
    s += "INSERT INTO " + tabela +
         " (v) WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
         std::to_string(kLinhasPorLote) + ") SELECT 'linha ' || i FROM c\r\nGO\r\n";
  return s;
}

// Where the run stands, as seen from outside, in the order it goes.
enum Ponto {
  Inicio,
  Backup,
  Copia,
  Ajustes,
  Versao2,
  Script2Removido,
  Versao3,
  Versao4,
  Remocao,
};

struct Caso {
  const char* nome;
  Ponto ponto;
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class VarreduraKill9 : public ::testing::TestWithParam<Caso> {
 protected:
  // How far the run has come, by its mark and the scripts it removed.
  static Ponto Alcancado(const EscolaDeTeste& escola, const fs::path& pacote) {
    Ponto p = Inicio;
    const fs::path marca = escola.pastaBackup() / "atualizacao_em_curso.txt";
    std::string texto;
    try {
      if (fs::exists(marca)) texto = LeArquivo(marca);
    } catch (...) {
    }
    const auto tem = [&](const char* s) { return texto.find(s) != std::string::npos; };
    if (tem("fase=backup")) p = Backup;
    if (tem("fase=copia")) p = Copia;
    if (tem("fase=ajustes")) p = Ajustes;
    if (tem("versao=2005.2")) p = Versao2;
    if (!fs::exists(pacote / "2005.2.txt") && p < Script2Removido) p = Script2Removido;
    if (tem("versao=2005.3")) p = Versao3;
    if (tem("versao=2005.4")) p = Versao4;
    if (tem("fase=remocao")) p = Remocao;
    return p;
  }

  // The database holds whole versions only, and exactly those its record
  // names; with `todas`, every version. One shell session asks it all:
  // the integrity check's answer after the line "integridade|",
  // "versao|2005.3.x", and "t_2005_2|32000" for each table there is (a
  // missing one only says so on standard error).
  static void ExpectVersoesInteiras(const EscolaDeTeste& escola, bool todas = false) {
    std::string consulta =
        "SELECT 'integridade|';\nPRAGMA integrity_check;\n"
        "SELECT 'versao', versao FROM versao_tavo;\n";
    for (const auto& v : kVersoes)
      consulta += "SELECT '" + Tabela(v) + "', count(*) FROM " + Tabela(v) + ";\n";
    auto r = ExecutaProcesso(
        {"sqlcipher", "-batch", "-noheader", "-list", escola.banco().string()}, {}, {},
        "PRAGMA key = '" + std::string(EscolaDeTeste::kSenha) + "';\n" + consulta);
    std::map<std::string, std::string> achado;
    bool integridadeASeguir = false;
    for (const auto& linha : Split(r.saida, '\n')) {
      const size_t barra = linha.find('|');
      if (integridadeASeguir) achado["integridade"] += linha;
      integridadeASeguir = linha == "integridade|";
      if (barra != std::string::npos && !integridadeASeguir)
        achado[linha.substr(0, barra)] = linha.substr(barra + 1);
    }
    EXPECT_EQ(achado["integridade"], "ok") << r.saida << r.erros;
    const std::string versao = achado["versao"];
    size_t aplicadas = 0;
    for (size_t i = 0; i < kVersoes.size(); ++i)
      if (versao == kVersoes[i] + ".x") aplicadas = i + 1;
    if (aplicadas == 0) {
      EXPECT_EQ(versao, "2005.1.x");
    }
    if (todas) {
      EXPECT_EQ(aplicadas, kVersoes.size()) << versao;
    }
    for (size_t i = 0; i < kVersoes.size(); ++i) {
      const std::string tabela = Tabela(kVersoes[i]);
      if (i < aplicadas) {
        EXPECT_EQ(achado[tabela], std::to_string(kLotes * kLinhasPorLote))
            << tabela << ": every batch of the version, once";
      } else {
        EXPECT_EQ(achado.count(tabela), 0u) << tabela << " is there without its record";
      }
    }
  }

  static size_t Arquivos(const fs::path& pasta, const std::string& extensao) {
    size_t n = 0;
    if (!fs::exists(pasta)) return 0;
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().extension() == extensao) ++n;
    return n;
  }
};

TEST_P(VarreduraKill9, CadaMomentoDeixaVersoesInteirasEARodadaSeguinteTermina) {
  const Caso& caso = GetParam();
  // Delays after the moment is seen, so that the kills spread over the
  // phase that begins there.
  for (const int atraso : {0, 1, 2, 4, 8, 15}) {
    SCOPED_TRACE(std::string(caso.nome) + " + " + std::to_string(atraso) + " ms");
    PastaTemporaria saidas;
    EscolaDeTeste escola;
    std::map<std::string, std::string> scripts;
    for (const auto& v : kVersoes) scripts[v + ".txt"] = ScriptDaVersao(v);
    const fs::path pacote =
        escola.MontaPacote("temp_atualiza_tavo", scripts, "2005.2\r\n2005.3\r\n2005.4\r\n");
    // Enough files that the copy lasts a while.
    for (int i = 0; i < 300; ++i)
      EscreveArquivo(pacote / "Arquivos_Atualizados" / "Tavo" / "paginas" /
                         ("pagina" + std::to_string(i) + ".asp"),
                     std::string(2048, static_cast<char>('a' + i % 26)));
    const auto novos = ConteudoDaArvore(pacote / "Arquivos_Atualizados" / "Tavo");

    auto programa = std::make_unique<ProcessoEmCurso>(
        std::vector<std::string>{(pacote / "AtualizaTavo").string(), "--sem-janela"},
        std::map<std::string, std::string>{{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()},
                                           {"DISPLAY", ""},
                                           {kVariavelAgora, "2007-12-06 10:00:00"}},
        saidas.caminho());
    programa->EsperaAte([&] { return Alcancado(escola, pacote) >= caso.ponto; });
    std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
    const Ponto naMorte = Alcancado(escola, pacote);
    programa->MataSoOPrograma();
    const int status = programa->Espera();
    ExpectSemSenha(programa->Saida() + programa->Erros());
    std::cout << caso.nome << " + " << atraso << " ms: " << (status == -1 ? "morto" : "terminou")
              << " no ponto " << naMorte << "\n";

    // Whatever it was doing, no version is half there.
    EXPECT_FALSE(TravaAtualizacao::Ocupada(escola.banco()));
    ExpectVersoesInteiras(escola);
    const bool marcada = fs::exists(escola.pastaBackup() / "atualizacao_em_curso.txt");
    if (status == 0) {
      EXPECT_FALSE(marcada) << "a finished run leaves no mark";
    }

    auto r = escola.Executa(pacote, "2007-12-06 11:00:00");
    EXPECT_EQ(r.status, 0) << r.saida << r.erros;
    ExpectSemSenha(r);
    if (marcada) {
      EXPECT_NE(r.erros.find("a partir de C:\\temp_atualiza_tavo foi interrompida"),
                std::string::npos)
          << r.erros;
    }
    EXPECT_NE(r.erros.find("Atualização Finalizada com sucesso!"), std::string::npos) << r.erros;

    // The update is finished, every version exactly once.
    ExpectVersoesInteiras(escola, /*todas=*/true);
    std::map<std::string, std::string> paginas;
    for (const auto& [rel, bytes] : novos)
      if (rel.rfind("paginas/", 0) == 0) paginas[rel.substr(8)] = bytes;
    EXPECT_EQ(ConteudoDaArvore(escola.raizWeb() / "tavo" / "paginas"), paginas);
    EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
    EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "config.asp"), "configuração local\r\n");
    EXPECT_FALSE(fs::exists(pacote / "Arquivos_Atualizados"));
    EXPECT_EQ(Arquivos(pacote, ".txt"), 1u) << "only the control file is left";
    EXPECT_FALSE(fs::exists(escola.pastaBackup() / "atualizacao_em_curso.txt"));
    EXPECT_FALSE(fs::exists(escola.pastaBackup() / "atualizacao_em_curso.novo"));
    EXPECT_FALSE(fs::exists(escola.banco().string() + "-journal"));
    EXPECT_FALSE(TravaAtualizacao::Ocupada(escola.banco()));

    // And once more: nothing is left to do, and no new backup is made.
    const size_t arquivos = Arquivos(escola.pastaBackup(), ".zip");
    EXPECT_GE(arquivos, 1u);
    r = escola.Executa(pacote, "2007-12-06 12:00:00");
    EXPECT_EQ(r.status, 0) << r.erros;
    EXPECT_NE(r.erros.find("Não há nada a fazer"), std::string::npos) << r.erros;
    EXPECT_EQ(Arquivos(escola.pastaBackup(), ".zip"), arquivos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pontos, VarreduraKill9,
    ::testing::Values(Caso{"Inicio", Inicio}, Caso{"Backup", Backup}, Caso{"Copia", Copia},
                      Caso{"Ajustes", Ajustes}, Caso{"Versao2005_2", Versao2},
                      Caso{"EntreORegistroDe2005_2EAProxima", Script2Removido},
                      Caso{"Versao2005_3", Versao3}, Caso{"Versao2005_4", Versao4},
                      Caso{"RemocaoDoPacote", Remocao}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace tavo::teste
