#include "app/retencao_banco.h"

#include <chrono>
#include <memory>
#include <string>

#include "app/mensagens_guardadas.h"
#include "backup/banco_retido.h"
#include "dbupdate/conexao.h"
#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos_disco.h"

namespace tavo {
namespace {

// The holder never reads the time; the run state only needs a clock to be
// there.
class SemRelogio final : public Relogio {
 public:
  std::time_t Agora() const override { return 0; }
};

// Everything the held connection needs, alive until the program lets go.
// The host path is handed over as a Windows path under the default drive
// map, which names every host folder, so no settings are read here.
struct Retencao {
  explicit Retencao(std::chrono::seconds espera) : provedor(fso, espera) {}
  MapaUnidades unidades;
  SistemaArquivosDisco fso{unidades};
  ProvedorSqlcipher provedor;
  SemRelogio relogio;
  MensagensGuardadas mensagens;
  Programa p{fso, provedor, relogio, mensagens};
};

}  // namespace

int ExecutaRetencaoDoBanco() {
  return AtendeRetencao([](const std::filesystem::path& banco, const std::string& senha,
                           std::chrono::seconds espera) {
    auto r = std::make_shared<Retencao>(espera);
    r->p.senhaBanco = senha;
    // The connection waits for a writer's lock by itself, as every
    // connection of the program does; what it could not overcome comes
    // back to the program in the connection's own words.
    try {
      AbreConexao(r->p, r->p.Err, r->unidades.ParaWindows(banco));
    } catch (const ProgramaEncerrado&) {
      for (char& c : r->p.senhaBanco) *static_cast<volatile char*>(&c) = '\0';
      Levanta(numero::FalhaDoBanco, r->mensagens.ultima);
    }
    for (char& c : r->p.senhaBanco) *static_cast<volatile char*>(&c) = '\0';
    ConexaoBanco& conexao = *r->p.Conexao;
    // A transaction that only reads: its first read takes the shared lock,
    // after rolling back a hot journal left by a writer that died, and the
    // lock stays until the transaction ends. Writers may still begin theirs;
    // they wait only to commit.
    conexao.Execute("BEGIN");
    std::unique_ptr<Recordset> leitura = r->provedor.NovoRecordset();
    leitura->Open("SELECT count(*) FROM sqlite_master", conexao);
    leitura->Close();
    return std::function<void()>([r] { r->p.Conexao->Close(); });
  });
}

}  // namespace tavo
