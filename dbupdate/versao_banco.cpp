#include "dbupdate/versao_banco.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "dbupdate/conexao.h"
#include "dbupdate/formata_data_sql.h"
#include "dbupdate/versoes_pendentes.h"
#include "platform/banco.h"
#include "platform/relogio.h"
#include "platform/texto.h"
#include "platform/valor.h"

namespace tavo {
namespace {

constexpr const char* kVersaoSemRegistro = "2005.0.0";

// Characters, not bytes: a label is UTF-8 inside the program.
size_t Caracteres(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

namespace {

// The first row's label, completed; a null stays null until it is handed
// back as text, so that a caller can close first.
Valor LeValorDaVersao(ProvedorBanco& provedor, ConexaoBanco& conexao) {
  std::unique_ptr<Recordset> rs = provedor.NovoRecordset();
  rs->Open("select * from versao_tavo", conexao);
  Valor resultado = std::string(kVersaoSemRegistro);
  if (!rs->EOF_()) {
    resultado = rs->Field("versao");
    if (!EhNulo(resultado)) {
      std::string versao = Trim(TextoParaConcatenar(resultado));
      if (Caracteres(versao) == 4) versao += ".0.x";
      resultado = versao;
    }
  }
  rs->Close();
  return resultado;
}

}  // namespace

std::string LeVersaoNaConexao(ProvedorBanco& provedor, ConexaoBanco& conexao) {
  return ComoTexto(LeValorDaVersao(provedor, conexao));
}

std::string LeVersaoBanco(ConexaoCompartilhada& banco, const std::string& caminhoBanco,
                          ErroAtual& erro) {
  AbreConexao(banco, erro, caminhoBanco);
  const Valor resultado = LeValorDaVersao(banco.provedor, *banco.Conexao);
  FechaConexao(banco);
  return ComoTexto(resultado);
}

namespace {

// The statement of GravaVersao on a connection already open. The numbers
// are read first, by the rule the sequence orders versions by, so that a
// label without a number writes nothing.
void GravaSeMaisNova(ConexaoBanco& conexao, const Relogio& relogio, const std::string& instalada,
                     const std::string& linha) {
  const int16_t numeroInstalado = NumeroDaVersao(instalada);
  const int16_t numeroDaLinha = NumeroDaVersao(linha);
  if (numeroInstalado >= numeroDaLinha) return;
  const std::vector<std::string> i = Split(instalada, '.');
  const std::vector<std::string> n = Split(linha, '.');
  const std::string novaVersao = Componente(n, 0) + "." + Componente(n, 1) + "." + Componente(i, 2);
  // One reading of the clock, so the date and the time belong together.
  const DataHora agora = HoraLocal(relogio.Agora());
  const std::string momento = FormataDataSql(TextoData(agora)) + " " + TextoHora(agora);
  // The components come from the control file and the database: they go
  // in as values, so a quote in one can neither break nor change the
  // statement.
  conexao.Execute("update versao_tavo set versao=?, usuario_altr='sistema', data_hora_altr=?",
                  {Valor{novaVersao}, Valor{momento}});
}

}  // namespace

void GravaVersao(ConexaoCompartilhada& banco, const Relogio& relogio,
                 const std::string& caminhoBanco, ErroAtual& erro, const std::string& instalada,
                 const std::string& linha) {
  AbreConexao(banco, erro, caminhoBanco);
  GravaSeMaisNova(*banco.Conexao, relogio, instalada, linha);
  FechaConexao(banco);
}

void GravaVersaoNaConexao(ConexaoBanco& conexao, const Relogio& relogio,
                          const std::string& instalada, const std::string& linha) {
  GravaSeMaisNova(conexao, relogio, instalada, linha);
}

}  // namespace tavo
