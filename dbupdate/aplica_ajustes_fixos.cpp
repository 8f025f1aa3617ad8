#include "dbupdate/aplica_ajustes_fixos.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dbupdate/conexao.h"
#include "dbupdate/formata_data_sql.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/relogio.h"
#include "platform/valor.h"

namespace tavo {
namespace {

ConexaoBanco& ConexaoAberta(ConexaoCompartilhada& banco) {
  if (!banco.Conexao) Levanta(numero::FalhaDoBanco, "A conexão com o banco não foi criada");
  return *banco.Conexao;
}

Recordset& Registros(const std::unique_ptr<Recordset>& rs) {
  if (!rs) Levanta(numero::FalhaDoBanco, "O conjunto de registros não foi criado");
  return *rs;
}

// Whether the record set stands on a row. A failing test (a record set
// that did not open) is recorded and answers nothing, so that neither a
// loop nor a block that needs the row runs.
std::optional<bool> EstaNoFim(ContinuaEmFalha& passo, const std::unique_ptr<Recordset>& rs) {
  bool fim = true;
  if (!passo([&] { fim = Registros(rs).EOF_(); })) return std::nullopt;
  return fim;
}

bool TemLinhaAtual(ContinuaEmFalha& passo, const std::unique_ptr<Recordset>& rs) {
  return EstaNoFim(passo, rs) == false;
}

void FechaSeAberto(ContinuaEmFalha& passo, const std::unique_ptr<Recordset>& rs) {
  passo([&] {
    if (Registros(rs).State() == adStateOpen) rs->Close();
  });
}

// The class code goes into the count query, which takes no parameters.
// A number's decimal form cannot change what the query does; any other
// value (a text, a null) is refused rather than pasted, and the class is
// left as it is, as a query the database rejects would leave it.
std::string CodigoParaConsulta(const Valor& codigo) {
  if (std::holds_alternative<int64_t>(codigo)) return TextoParaConcatenar(codigo);
  if (const auto* real = std::get_if<double>(&codigo); real && std::isfinite(*real))
    return TextoParaConcatenar(codigo);
  if (const auto* texto = std::get_if<std::string>(&codigo)) {
    size_t i = (!texto->empty() && (*texto)[0] == '-') ? 1 : 0;
    bool digitos = i < texto->size();
    for (; i < texto->size(); ++i)
      if ((*texto)[i] < '0' || (*texto)[i] > '9') digitos = false;
    if (digitos) return *texto;
    Levanta(numero::ErroDeSintaxe,
            "O código da turma '" + *texto + "' não é um número; a turma não foi ajustada");
  }
  if (!EhNulo(codigo))
    Levanta(numero::ErroDeSintaxe, "O código da turma não é um número; a turma não foi ajustada");
  Levanta(numero::ErroDeSintaxe, "O código da turma é nulo; a turma não foi ajustada");
}

// The unit code went into the insert as its text form, without quotes: a
// number became that number, and anything else (a word, an expression) made
// a statement the database refused, so that unit got no row. Bound as a
// value instead, only a number may go in, as that same number.
Valor UnidadeParaIncluir(const Valor& codigo) {
  if (std::holds_alternative<int64_t>(codigo)) return codigo;
  if (const auto* real = std::get_if<double>(&codigo); real && std::isfinite(*real)) return codigo;
  if (const auto* texto = std::get_if<std::string>(&codigo)) {
    size_t i = (!texto->empty() && (*texto)[0] == '-') ? 1 : 0;
    bool digitos = i < texto->size() && texto->size() - i <= 18;
    for (; i < texto->size(); ++i)
      if ((*texto)[i] < '0' || (*texto)[i] > '9') digitos = false;
    if (digitos) return static_cast<int64_t>(std::stoll(*texto));
    Levanta(numero::ErroDeSintaxe, "O código da unidade de ensino '" + *texto +
                                       "' não é um número; o ambiente 999 não foi incluído");
  }
  if (EhNulo(codigo))
    Levanta(numero::ErroDeSintaxe,
            "O código da unidade de ensino é nulo; o ambiente 999 não foi incluído");
  Levanta(numero::ErroDeSintaxe,
          "O código da unidade de ensino não é um número; o ambiente 999 não foi incluído");
}

void ExigeNaoNulo(const Valor& v, const std::string& descricao) {
  if (EhNulo(v)) Levanta(numero::ErroDeSintaxe, descricao);
}

// A column the adjustments add when it is missing (the curriculum code of
// APE_comp_ensino_ue, codigo_vul of APE_disciplinas): the probe names the
// column; only a probe that finds no such column adds it.
void GaranteColuna(ConexaoCompartilhada& banco, ErroAtual& erro, ContinuaEmFalha& passo,
                   const std::unique_ptr<Recordset>& rs, const std::string& sonda,
                   const std::string& alteracao) {
  passo([&] { Registros(rs).Open(sonda, ConexaoAberta(banco)); });
  if (erro.Number() == numero::ColunaInexistente) {
    erro.Clear();
    passo([&] { ConexaoAberta(banco).Execute(alteracao); });
  }
  FechaSeAberto(passo, rs);
}

}  // namespace

void AplicaAjustesFixos(ConexaoCompartilhada& banco, const Relogio& relogio,
                        const std::string& caminhoBanco, ErroAtual& erro) {
  ContinuaEmFalha passo(erro);
  std::unique_ptr<Recordset> rs;
  std::unique_ptr<Recordset> rsQtde;
  passo([&] { rs = banco.provedor.NovoRecordset(); });
  passo([&] { rsQtde = banco.provedor.NovoRecordset(); });

  passo([&] { AbreConexao(banco, erro, caminhoBanco); });
  passo([&] { ConexaoAberta(banco).BeginTrans(); });

  // A: the multi-grade flag of every class that has none yet.
  passo([&] {
    Registros(rs).Open("SELECT CODIGO FROM AVE_TURMA WHERE MULTISSERIADA IS NULL",
                       ConexaoAberta(banco));
  });
  while (TemLinhaAtual(passo, rs)) {
    passo([&] {
      Registros(rsQtde).Open(
          "SELECT COUNT(*) as qtdeSerie FROM AVE_SERIE_TURMA WHERE CODIGO_AVE_TURMA=" +
              CodigoParaConsulta(rs->Field("CODIGO")),
          ConexaoAberta(banco));
    });
    if (TemLinhaAtual(passo, rsQtde)) {
      // Built and executed in one step: a text that cannot be built is
      // never executed.
      passo([&] {
        const std::string flag = ComoNumero(rsQtde->Field("qtdeSerie")) > 1 ? " multisseriada ='S'"
                                                                            : " multisseriada ='N'";
        const Valor codigo = rs->Field("codigo");
        ExigeNaoNulo(codigo, "O código da turma é nulo; a turma não foi ajustada");
        ConexaoAberta(banco).Execute("update ave_turma set " + flag + " where codigo=?", {codigo});
      });
    }
    passo([&] { Registros(rsQtde).Close(); });
    // A walk that cannot move on would never end.
    if (!passo([&] { rs->MoveNext(); })) break;
  }
  passo([&] { Registros(rs).Close(); });

  // B: the environment 999 of every school unit, unless the table has one.
  passo([&] {
    Registros(rs).Open(std::string("select codigo from sia_ambiente_ue") + " where codigo=999",
                       ConexaoAberta(banco));
  });
  if (EstaNoFim(passo, rs) == true) {
    passo([&] { rs->Close(); });
    passo([&] {
      rs->Open("select distinct(codigo_sia_unid_ensino) as codSia from SEG_usuarios_sistema",
               ConexaoAberta(banco));
    });
    while (TemLinhaAtual(passo, rs)) {
      passo([&] {
        const DataHora agora = HoraLocal(relogio.Agora());
        const Valor unidade = UnidadeParaIncluir(rs->Field("codSia"));
        ConexaoAberta(banco).Execute(
            std::string("insert into sia_ambiente_ue (codigo_sia_unid_ensino, codigo, "
                        "codigo_sia_conj_ambiente, codigo_sia_func_ambiente, descricao, "
                        "usuario_incl, data_hora_incl)") +
                " values(" + "?" + ",999,1,27,'Não Informada','SISTEMA','" +
                FormataDataSql(TextoData(agora) + " " + TextoHora(agora)) + "')",
            {unidade});
      });
      if (!passo([&] { rs->MoveNext(); })) break;
    }
    passo([&] { rs->Close(); });
  }
  FechaSeAberto(passo, rs);

  // C and D: columns later versions of the web application read.
  GaranteColuna(
      banco, erro, passo, rs,
      std::string("select codigo_matriz_curricular from APE_comp_ensino_ue") +
          " where codigo_ape_comp_ensino=0",
      std::string("ALTER TABLE APE_comp_ensino_ue") + " ADD codigo_matriz_curricular varchar (6)");
  GaranteColuna(banco, erro, passo, rs,
                std::string("select codigo_vul from APE_disciplinas") + " where codigo_vul=0",
                std::string("ALTER TABLE APE_disciplinas") + " ADD codigo_vul long");

  passo([&] { ConexaoAberta(banco).CommitTrans(); });
  passo([&] { FechaConexao(banco); });
}

}  // namespace tavo
