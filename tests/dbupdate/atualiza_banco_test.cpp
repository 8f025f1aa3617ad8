/*
 * Drives AtualizaBanco with version lists and script files and compares the report text, the
 * recorded version and the rows the scripts wrote. The fixture starts at version 2005.3.x, scripts
 * made by Aplica leave their version in the table aplicadas, and an observer collects the versions
 * told as applied, so what ran, what was recorded and what was told can be checked apart. An empty
 * report means success. The last test gives the same lists to ListaVersoesPendentes and expects
 * the same versions and the same stop.
 */
#include "dbupdate/atualiza_banco.h"

#include <gtest/gtest.h>
#include <functional>

#include <chrono>
#include <string>
#include <vector>

#include "dbupdate/versoes_pendentes.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "tests/dbupdate/ambiente_banco.h"

namespace tavo {
namespace {

using teste::AmbienteBanco;
using Linhas = std::vector<std::string>;

// A database the built-in adjustments find nothing to do in, with the
// installed version 2005.3.x and a table the scripts write to.
const char* const kBancoEmDia =
    "CREATE TABLE AVE_TURMA (CODIGO INTEGER, MULTISSERIADA TEXT);"
    "CREATE TABLE AVE_SERIE_TURMA (CODIGO_AVE_TURMA INTEGER);"
    "CREATE TABLE sia_ambiente_ue (codigo INTEGER, codigo_sia_unid_ensino INTEGER,"
    " codigo_sia_conj_ambiente INTEGER, codigo_sia_func_ambiente INTEGER, descricao TEXT,"
    " usuario_incl TEXT, data_hora_incl TEXT);"
    "CREATE TABLE SEG_usuarios_sistema (codigo_sia_unid_ensino INTEGER);"
    "CREATE TABLE APE_comp_ensino_ue (codigo_ape_comp_ensino INTEGER,"
    " codigo_matriz_curricular varchar (6));"
    "CREATE TABLE APE_disciplinas (codigo_vul long);"
    "INSERT INTO sia_ambiente_ue (codigo) VALUES (999);"
    "CREATE TABLE versao_tavo (versao TEXT, usuario_altr TEXT, data_hora_altr TEXT);"
    "INSERT INTO versao_tavo VALUES ('2005.3.x', 'inst', '2024/1/1');"
    "CREATE TABLE aplicadas (versao TEXT);";

// GO on a line of its own ends the batch. The row goes into a table made only for these tests, so
// finding it proves that the script itself ran, whatever versao_tavo says.
std::string Aplica(const std::string& versao) {
  return "insert into aplicadas values ('" + versao + "')\r\nGO\r\n";
}

// The versions the sequence says it applied, in order.
struct VersoesObservadas final : ObservadorAtualizacao {
  void VersaoAplicada(const std::string& versao, std::chrono::steady_clock::duration d) override {
    EXPECT_GE(d.count(), 0);
    aplicadas.push_back(versao);
  }
  Linhas aplicadas;
};

class SequenciaDeVersoes : public ::testing::Test {
 protected:
  // The control file has to be there for the sequence to start; the versions themselves come from
  // p.Versoes, so its text plays no part in the results.
  SequenciaDeVersoes() {
    amb.CriaBanco(kBancoEmDia);
    amb.EscreveNoPrograma("controle_versao.txt", "usada só na partida\r\n");
  }
  // Adds the empty last position these lists end with. The sequence does not complain about it,
  // although an empty line before the last position is a failure.
  void Lista(Linhas linhas) {
    linhas.push_back("");
    p.Versoes = linhas;
  }
  // The sequence on the run state the environment made.
  std::string Atualiza() {
    return AtualizaBanco(p.banco, p.Fso, p.relogio, p.pastaPrograma, p.CaminhoBanco, p.Versoes,
                         p.Err, observadas);
  }
  // Takes row 0 without a check, so versao_tavo must keep the single row that kBancoEmDia gives
  // it.
  std::string Instalada() const { return amb.Consulta("SELECT versao FROM versao_tavo")[0]; }
  Linhas Aplicadas() const { return amb.Consulta("SELECT versao FROM aplicadas ORDER BY rowid"); }

  AmbienteBanco amb;
  Programa& p = amb.p;
  VersoesObservadas observadas;
};

// The second component decides: 2 is not above the installed 3 and is passed over although its
// script exists, while 4 and 5 are applied. The label recorded is the list line with '.x' added.
TEST_F(SequenciaDeVersoes, AplicaERegistraCadaPendenteNaOrdemDaLista) {
  Lista({"2005.2", "2005.4", "2005.5"});
  amb.EscreveNoPrograma("2005.2.txt", Aplica("2005.2"));
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.5.txt", Aplica("2005.5"));

  EXPECT_EQ(Atualiza(), "");
  EXPECT_EQ(Aplicadas(), (Linhas{"2005.4", "2005.5"}));
  EXPECT_EQ(observadas.aplicadas, (Linhas{"2005.4", "2005.5"})) << "each told once recorded";
  EXPECT_EQ(Instalada(), "2005.5.x");
  EXPECT_EQ(amb.Consulta("SELECT usuario_altr FROM versao_tavo"), Linhas{"sistema"});
}

// A line is compared with the version recorded so far, not with the one at the start. Once 5 is
// applied, 4 is older and the second 5 is no longer above it, so one script runs.
TEST_F(SequenciaDeVersoes, UmaVersaoMaisNovaAntesTornaAsSeguintesVelhas) {
  Lista({"2005.5", "2005.4", "2005.5"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.5.txt", Aplica("2005.5"));

  EXPECT_EQ(Atualiza(), "");
  EXPECT_EQ(Aplicadas(), Linhas{"2005.5"});
  EXPECT_EQ(Instalada(), "2005.5.x");
}

// The failure ends the sequence, so 2005.5 does not run although its script exists. The report has
// no SQL line, because no statement was reached.
TEST_F(SequenciaDeVersoes, ScriptAusenteDaOBlocoEADescricaoOutraVez) {
  Lista({"2005.4", "2005.5"});
  amb.EscreveNoPrograma("2005.5.txt", Aplica("2005.5"));

  const std::string descricao = "O arquivio 2005.4.txt não foi encontrado.";
  EXPECT_EQ(Atualiza(),
            ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.4\r\n"
            "DESCRIÇÃO: " +
                descricao + "\r\n" + descricao);
  EXPECT_EQ(Instalada(), "2005.3.x");
  EXPECT_TRUE(Aplicadas().empty());
}

// Set directly, without Lista, so that the position looked at is itself empty. It has no component
// 1 to compare, and as no version was started the report has no '>>>>' block.
TEST_F(SequenciaDeVersoes, ListaSemLinhasDaSoADescricaoDaFalha) {
  p.Versoes = {"", ""};

  EXPECT_EQ(Atualiza(), "Subscrito fora do intervalo: o componente 1 não existe");
  EXPECT_EQ(p.Err.Number(), numero::IndiceForaDoIntervalo);
}

// An empty first line makes the script count as empty: the INSERT after it does not run, yet the
// version is recorded and nothing is reported.
TEST_F(SequenciaDeVersoes, ScriptComPrimeiraLinhaVaziaContaComoAplicado) {
  Lista({"2005.4"});
  amb.EscreveNoPrograma("2005.4.txt", "\r\n" + Aplica("2005.4"));

  EXPECT_EQ(Atualiza(), "");
  EXPECT_EQ(Instalada(), "2005.4.x");
  EXPECT_TRUE(Aplicadas().empty());
}

// What was recorded before a failure stays: 4 is kept, 5 stops the run and 6 is not tried. For a
// failing statement the report puts its SQL between the two copies of the description.
TEST_F(SequenciaDeVersoes, ParaNaVersaoQueFalhaEAProximaExecucaoRecomecaNela) {
  Lista({"2005.4", "2005.5", "2005.6"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.5.txt", "insert into nao_existe values (1)\r\nGO\r\n");
  amb.EscreveNoPrograma("2005.6.txt", Aplica("2005.6"));

  const std::string relatorio = Atualiza();

  const std::string descricao =
      "Tabela inexistente em 'insert into nao_existe values (1)': no such table: nao_existe";
  EXPECT_EQ(relatorio,
            ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.5\r\n"
            "DESCRIÇÃO: " +
                descricao + "\r\nSQL:  insert into nao_existe values (1)\r\n" + descricao);
  EXPECT_EQ(Instalada(), "2005.4.x");
  EXPECT_EQ(Aplicadas(), Linhas{"2005.4"});
  EXPECT_EQ(observadas.aplicadas, Linhas{"2005.4"}) << "the failed version is not told";

  amb.EscreveNoPrograma("2005.5.txt", Aplica("2005.5"));
  // With 4 installed this run starts at 5. The single 2005.4 in aplicadas shows that its script
  // was not run a second time.
  EXPECT_EQ(Atualiza(), "");
  EXPECT_EQ(Aplicadas(), (Linhas{"2005.4", "2005.5", "2005.6"}));
  EXPECT_EQ(Instalada(), "2005.6.x");
}

// A line is read only when its turn comes, so 2005.4 is applied and recorded before 'x' fails to
// become a number, and 2005.6 is not reached.
TEST_F(SequenciaDeVersoes, ComponenteQueNaoEhNumeroEncerraComSuaDescricao) {
  Lista({"2005.4", "2005.x", "2005.6"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.6.txt", Aplica("2005.6"));

  const std::string relatorio = Atualiza();

  EXPECT_EQ(p.Err.Number(), numero::TiposIncompativeis);
  EXPECT_EQ(relatorio, "Tipos incompatíveis: 'x' não é um número inteiro");
  EXPECT_EQ(Aplicadas(), Linhas{"2005.4"});
  EXPECT_EQ(Instalada(), "2005.4.x");
}

TEST_F(SequenciaDeVersoes, ListaAlemDoLimiteDeDezesseisBitsEhEstouro) {
  // Version 1 is older than the installed 3 on every line, so no script is needed and the length
  // of the list is what makes the run fail.
  p.Versoes.assign(32770, "2005.1");

  const std::string relatorio = Atualiza();

  EXPECT_EQ(p.Err.Number(), numero::Estouro);
  EXPECT_EQ(relatorio, "Estouro: a lista de versões tem mais de 32767 linhas");
}

// Without the control file not one version was looked at: that must not
// read as a successful update.
TEST_F(SequenciaDeVersoes, SemArquivoDeControleNaoRelataSucesso) {
  Lista({"2005.4"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  std::filesystem::remove(amb.NoPrograma("controle_versao.txt"));

  EXPECT_EQ(Atualiza(), "O arquivo controle_versao.txt não foi encontrado!");
  EXPECT_TRUE(Aplicadas().empty());
  EXPECT_EQ(Instalada(), "2005.3.x");
}

// A record that cannot be written undoes its version with it: the next run
// applies the version whole instead of meeting its half. The report is the
// record's failure alone, as for any failure of the sequence's own.
TEST_F(SequenciaDeVersoes, RegistroQueFalhaDesfazAVersaoInteira) {
  Lista({"2005.4", "2005.5"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.5.txt", "create table da_5 (a)\r\nGO\r\n" + Aplica("2005.5"));
  // CriaBanco also runs SQL on the existing file. The trigger refuses only the label 2005.5.x, so
  // 4 is recorded as usual and the failure comes after the script of 5 has done its work.
  amb.CriaBanco(
      "CREATE TRIGGER recusa_5 BEFORE UPDATE ON versao_tavo WHEN NEW.versao = '2005.5.x'"
      " BEGIN SELECT RAISE(ABORT, 'registro recusado'); END;");

  const std::string relatorio = Atualiza();

  EXPECT_NE(relatorio.find("registro recusado"), std::string::npos) << relatorio;
  EXPECT_EQ(relatorio.find(">>>> ERRO"), std::string::npos) << relatorio;
  EXPECT_EQ(Instalada(), "2005.4.x");
  EXPECT_EQ(Aplicadas(), Linhas{"2005.4"});
  EXPECT_EQ(amb.Consulta("SELECT count(*) FROM sqlite_master WHERE name = 'da_5'"), Linhas{"0"});
  ASSERT_TRUE(p.banco.Conexao);
  EXPECT_FALSE(p.banco.Conexao->EmTransacao());

  amb.CriaBanco("DROP TRIGGER recusa_5;");
  // The script would fail at 'create table da_5' if anything of the first attempt had stayed.
  EXPECT_EQ(Atualiza(), "");
  EXPECT_EQ(Instalada(), "2005.5.x");
  EXPECT_EQ(Aplicadas(), (Linhas{"2005.4", "2005.5"}));
}

// Each pending version is announced before its script runs, once, in list
// order; versions not pending are not.
TEST_F(SequenciaDeVersoes, CadaVersaoPendenteEAnunciadaAntesDoScript) {
  Lista({"2005.2", "2005.4", "2005.5"});
  amb.EscreveNoPrograma("2005.4.txt", Aplica("2005.4"));
  amb.EscreveNoPrograma("2005.5.txt", Aplica("2005.5"));
  struct Anuncios final : ObservadorAtualizacao {
    // A local struct has no fixture object of its own, so the query is handed in as a function.
    std::function<Linhas()> aplicadas;
    Linhas anunciadas;
    Linhas jaAplicadasAoAnunciar;
    void VersaoComeca(const std::string& linha) override {
      anunciadas.push_back(linha);
      jaAplicadasAoAnunciar.push_back(std::to_string(aplicadas().size()));
    }
  } anuncios;
  anuncios.aplicadas = [&] { return Aplicadas(); };
  EXPECT_EQ(AtualizaBanco(p.banco, p.Fso, p.relogio, p.pastaPrograma, p.CaminhoBanco, p.Versoes,
                          p.Err, anuncios),
            "");
  const Linhas& anunciadas = anuncios.anunciadas;
  const Linhas& jaAplicadasAoAnunciar = anuncios.jaAplicadasAoAnunciar;
  EXPECT_EQ(anunciadas, (Linhas{"2005.4", "2005.5"}));
  // Nothing was applied when 4 was announced and one version when 5 was, so an announcement comes
  // after the version before it is finished and ahead of its own script.
  EXPECT_EQ(jaAplicadasAoAnunciar, (Linhas{"0", "1"}));
}

// The walk the check and the rehearsal show is the sequence's own: for each
// list, what the sequence records is what the walk lists, and it stops
// where the walk says it would.
TEST(VersoesAPlicar, SaoAsQueASequenciaAplica) {
  // The installed number is 3 in each case. The list 6, 4, 7 gives 6 and 7, because 4 is older
  // once 6 is in. The flag para marks lists that stop at a line whose component 1 is no number, as
  // in '2005.x', or is absent, as in '2005'.
  struct {
    Linhas lista;
    Linhas aplicadas;
    bool para;
  } casos[] = {
      {{"2005.2", "2005.4", "2005.5"}, {"2005.4", "2005.5"}, false},
      {{"2005.6", "2005.4", "2005.7"}, {"2005.6", "2005.7"}, false},
      {{"2005.1", "2005.3"}, {}, false},
      {{"2005.4", "2005.x", "2005.5"}, {"2005.4"}, true},
      {{"2005.4", "2005"}, {"2005.4"}, true},
  };
  for (const auto& c : casos) {
    std::string rotulo;
    for (const std::string& linha : c.lista) rotulo += linha + " ";
    SCOPED_TRACE(rotulo);
    AmbienteBanco amb;
    amb.CriaBanco(kBancoEmDia);
    amb.EscreveNoPrograma("controle_versao.txt", "usada só na partida\r\n");
    Linhas versoes = c.lista;
    versoes.push_back("");
    // The line '2005' gets no script, because the run stops at it before one is needed.
    for (const std::string& linha : c.lista)
      if (linha.find('.') != std::string::npos)
        amb.EscreveNoPrograma(linha + ".txt", Aplica(linha));

    const VersoesAPlicar walk = ListaVersoesPendentes(versoes, 0, NumeroDaVersao("2005.3.x"));
    EXPECT_EQ(walk.linhas, c.aplicadas);
    EXPECT_EQ(walk.paraEmIlegivel, c.para);

    Programa& p = amb.p;
    const std::string relatorio =
        AtualizaBanco(p.banco, p.Fso, p.relogio, p.pastaPrograma, p.CaminhoBanco, versoes, p.Err);
    EXPECT_EQ(amb.Consulta("SELECT versao FROM aplicadas ORDER BY rowid"), c.aplicadas);
    EXPECT_EQ(relatorio.empty(), !c.para) << relatorio;
  }
}

}  // namespace
}  // namespace tavo
