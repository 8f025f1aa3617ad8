#include "app/retencao_banco.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "backup/banco_retido.h"
#include "dbupdate/conexao.h"
#include "platform/banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/programa.h"
#include "platform/relogio.h"
#include "platform/sistema_arquivos_disco.h"

namespace tavo {
namespace {

// As long as any connection of the program waits for a writer's lock.
constexpr auto kEsperaPorTrava = std::chrono::seconds(30);
constexpr const char* kEsperaDoMotor = "PRAGMA busy_timeout = 30000";

// No window and no terminal: what the connection would show is handed back
// to the program as the failure's description instead.
class MensagensGuardadas final : public ServicosJanela {
 public:
  void MsgBox(const std::string& texto, int, const std::string&) override { ultima = texto; }
  void DoEvents() override {}
  std::string ultima;
};

// Everything the held connection needs, alive until the program lets go.
// The host path is handed over as a Windows path under the default drive
// map, which names every host folder, so no settings are read here.
struct Retencao {
  MapaUnidades unidades;
  SistemaArquivosDisco fso{unidades};
  ProvedorSqlcipher provedor{fso};
  RelogioDoSistema relogio;
  MensagensGuardadas mensagens;
  Programa p{fso, provedor, relogio, mensagens};
};

}  // namespace

int ExecutaRetencaoDoBanco() {
  return AtendeRetencao([](const std::filesystem::path& banco, const std::string& senha) {
    auto r = std::make_shared<Retencao>();
    r->p.senhaBanco = senha;
    // The program opened this database a moment ago, so a failure to open
    // it now is a writer's lock met by the first read: tried again for as
    // long as a connection waits for a lock, then reported.
    const auto prazo = std::chrono::steady_clock::now() + kEsperaPorTrava;
    for (;;) {
      try {
        AbreConexao(r->p, r->unidades.ParaWindows(banco));
        break;
      } catch (const ProgramaEncerrado&) {
        if (std::chrono::steady_clock::now() > prazo)
          Levanta(numero::FalhaDoBanco, r->mensagens.ultima);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    for (char& c : r->p.senhaBanco) *static_cast<volatile char*>(&c) = '\0';
    ConexaoBanco& conexao = *r->p.Conexao;
    conexao.Execute(kEsperaDoMotor);
    // The first read inside the transaction takes the shared lock, after
    // rolling back a hot journal left by a writer that died, and the lock
    // stays until the transaction ends.
    conexao.BeginTrans();
    std::unique_ptr<Recordset> leitura = r->provedor.NovoRecordset();
    leitura->Open("SELECT count(*) FROM sqlite_master", conexao);
    leitura->Close();
    return std::function<void()>([r] { r->p.Conexao->Close(); });
  });
}

}  // namespace tavo
