#include "app/retencao_banco.h"

#include <chrono>
#include <memory>
#include <string>

#include "app/mensagens_guardadas.h"
#include "backup/banco_retido.h"
#include "dbupdate/conexao.h"
#include "nucleo/conexao_compartilhada.h"
#include "platform/banco_sqlcipher.h"
#include "platform/erro_atual.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"

namespace tavo {
namespace {

// Everything the held connection needs, alive until the program lets go.
// The host path is handed over as a Windows path under the default drive
// map, which names every host folder, so no settings are read here.
struct Retencao {
  explicit Retencao(std::chrono::seconds espera) : provedor(fso, espera) {}
  MapaUnidades unidades;
  SistemaArquivosDisco fso{unidades};
  ProvedorSqlcipher provedor;
  MensagensGuardadas mensagens;
  ConexaoCompartilhada banco{provedor, mensagens};
  ErroAtual erro;
};

}  // namespace

int ExecutaRetencaoDoBanco() {
  return AtendeRetencao([](const std::filesystem::path& banco, const std::string& senha,
                           std::chrono::seconds espera) {
    auto r = std::make_shared<Retencao>(espera);
    r->banco.senha = senha;
    // The connection waits for a writer's lock by itself, as every
    // connection of the program does; what it could not overcome comes
    // back to the program in the connection's own words.
    try {
      AbreConexao(r->banco, r->erro, r->unidades.ParaWindows(banco));
    } catch (const ProgramaEncerrado&) {
      for (char& c : r->banco.senha) *static_cast<volatile char*>(&c) = '\0';
      Levanta(numero::FalhaDoBanco, r->mensagens.ultima);
    }
    for (char& c : r->banco.senha) *static_cast<volatile char*>(&c) = '\0';
    ConexaoBanco& conexao = *r->banco.Conexao;
    // A transaction that only reads: its first read takes the shared lock,
    // after rolling back a hot journal left by a writer that died, and the
    // lock stays until the transaction ends. Writers may still begin theirs;
    // they wait only to commit.
    conexao.Execute("BEGIN");
    std::unique_ptr<Recordset> leitura = r->provedor.NovoRecordset();
    leitura->Open("SELECT count(*) FROM sqlite_master", conexao);
    leitura->Close();
    // The first three findings are enough to say what is wrong.
    const auto verifica = [r] {
      std::string achados;
      std::unique_ptr<Recordset> rs = r->provedor.NovoRecordset();
      // The engine names the column of either check "integrity_check".
      rs->Open("PRAGMA quick_check", *r->banco.Conexao);
      for (int n = 0; !rs->EOF_() && n < 3; rs->MoveNext(), ++n)
        achados += (n == 0 ? "" : "; ") + TextoParaConcatenar(rs->Field("integrity_check"));
      rs->Close();
      return achados;
    };
    return BancoSeguro{verifica, [r] { r->banco.Conexao->Close(); }};
  });
}

}  // namespace tavo
