#include "dbupdate/versao_banco.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "dbupdate/conexao.h"
#include "dbupdate/formata_data_sql.h"
#include "platform/banco.h"
#include "platform/conversao.h"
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

std::string LeVersaoBanco(ConexaoCompartilhada& banco, const std::string& caminhoBanco,
                          ErroAtual& erro) {
  AbreConexao(banco, erro, caminhoBanco);
  std::unique_ptr<Recordset> rs = banco.provedor.NovoRecordset();
  rs->Open("select * from versao_tavo", *banco.Conexao);
  Valor resultado = std::string(kVersaoSemRegistro);
  if (!rs->EOF_()) {
    resultado = rs->Field("versao");
    // A null stays null until it is handed back as text, after the closing.
    if (!EhNulo(resultado)) {
      std::string versao = Trim(TextoParaConcatenar(resultado));
      if (Caracteres(versao) == 4) versao += ".0.x";
      resultado = versao;
    }
  }
  rs->Close();
  FechaConexao(banco);
  return ComoTexto(resultado);
}

void GravaVersao(ConexaoCompartilhada& banco, const Relogio& relogio,
                 const std::string& caminhoBanco, ErroAtual& erro, const std::string& instalada,
                 const std::string& linha) {
  const std::vector<std::string> i = Split(instalada, '.');
  const std::vector<std::string> n = Split(linha, '.');
  AbreConexao(banco, erro, caminhoBanco);
  const int16_t numeroInstalado = CInt16(Componente(i, 1));
  const int16_t numeroDaLinha = CInt16(Componente(n, 1));
  if (numeroInstalado < numeroDaLinha) {
    const std::string novaVersao =
        Componente(n, 0) + "." + Componente(n, 1) + "." + Componente(i, 2);
    // One reading of the clock, so the date and the time belong together.
    const DataHora agora = HoraLocal(relogio.Agora());
    const std::string momento = FormataDataSql(TextoData(agora)) + " " + TextoHora(agora);
    // The components come from the control file and the database: they go
    // in as values, so a quote in one can neither break nor change the
    // statement.
    banco.Conexao->Execute(
        "update versao_tavo set versao=?, usuario_altr='sistema', data_hora_altr=?",
        {Valor{novaVersao}, Valor{momento}});
  }
  FechaConexao(banco);
}

}  // namespace tavo
