#include "app/retencao_banco.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/mensagens_guardadas.h"
#include "backup/banco_retido.h"
#include "dbupdate/conexao.h"
#include "dbupdate/integridade_banco.h"
#include "nucleo/conexao_compartilhada.h"
#include "platform/apaga_segredo.h"
#include "platform/banco_sqlcipher.h"
#include "platform/erro_atual.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "platform/texto.h"
#include "platform/texto_conexao.h"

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
  // The connection whose read transaction holds the database: the shared
  // one, or in WAL mode a second one (below).
  std::unique_ptr<ConexaoBanco> leitora;
  ConexaoBanco& Leitora() { return leitora ? *leitora : *banco.Conexao; }
};

std::string PrimeiroValor(ProvedorBanco& provedor, ConexaoBanco& conexao,
                          const std::string& consulta, const std::string& coluna) {
  std::unique_ptr<Recordset> rs = provedor.NovoRecordset();
  rs->Open(consulta, conexao);
  std::string valor = rs->EOF_() ? std::string() : TextoParaConcatenar(rs->Field(coluna));
  rs->Close();
  return valor;
}

// Begins the read transaction that holds the database: its first read
// takes the snapshot, and in rollback-journal mode the shared lock, after
// rolling back a hot journal left by a writer that died; the lock stays
// until the transaction ends. Writers may still begin theirs; they wait
// only to commit.
void IniciaLeitura(ProvedorBanco& provedor, ConexaoBanco& conexao) {
  conexao.Execute("BEGIN");
  PrimeiroValor(provedor, conexao, "SELECT count(*) FROM sqlite_master", "count(*)");
}

enum class Checkpoint { Inteiro, Parcial, OutroEmCurso };

// A checkpoint that never waits: whether it copied every frame of the -wal
// into the main file, or another checkpoint was under way.
Checkpoint FazCheckpoint(ProvedorBanco& provedor, ConexaoBanco& conexao) {
  std::unique_ptr<Recordset> rs = provedor.NovoRecordset();
  rs->Open("PRAGMA wal_checkpoint(PASSIVE)", conexao);
  Checkpoint resultado = Checkpoint::OutroEmCurso;
  if (!rs->EOF_() && TextoParaConcatenar(rs->Field("busy")) == "0") {
    const std::string quadros = TextoParaConcatenar(rs->Field("log"));
    resultado = quadros != "-1" && quadros == TextoParaConcatenar(rs->Field("checkpointed"))
                    ? Checkpoint::Inteiro
                    : Checkpoint::Parcial;
  }
  rs->Close();
  return resultado;
}

// In WAL mode a read transaction does not keep the main file still: commits
// go on into the -wal, and a checkpoint may copy into the main file any
// frame the reader's snapshot holds, while the kit reads it. The main file
// alone is the whole database, and stays so, only for a reader whose
// snapshot began when every frame of the -wal was already in the main file:
// the engine then reads the main file alone for it and lets no checkpoint
// write into it until that reader ends.
//
// So the writers are stopped for a moment (the write lock, taken on one
// connection), the -wal is copied into the main file by a checkpoint that
// never waits on anyone, and only when it went through to the last frame
// does the second connection begin its read; then the writers go on, into
// the -wal. A reader of the web application on an older snapshot can keep
// the checkpoint from the last frames: then everything is let go and tried
// again, for as long as the lock wait allows.
void RetemEmModoWal(Retencao& r, const std::string& texto, const std::filesystem::path& banco,
                    std::chrono::seconds espera) {
  ConexaoBanco& escritora = *r.banco.Conexao;
  r.leitora = r.provedor.NovaConexao();
  r.leitora->Open(texto);
  const auto limite = std::chrono::steady_clock::now() + espera;
  auto pausa = std::chrono::milliseconds(5);
  for (;;) {
    // Most of the -wal first, with nobody stopped, so that the writers
    // wait only for what came since.
    FazCheckpoint(r.provedor, *r.leitora);
    escritora.BeginTrans();  // waits for another program's write lock
    // A writer often asks for a checkpoint right after its commit, just
    // when the write lock comes free: that one is waited out for a moment,
    // the writers stopped, since it needs no write lock to finish.
    Checkpoint feito = FazCheckpoint(r.provedor, *r.leitora);
    for (int vez = 0; feito == Checkpoint::OutroEmCurso && vez < 100; ++vez) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      feito = FazCheckpoint(r.provedor, *r.leitora);
    }
    const bool inteiro = feito == Checkpoint::Inteiro;
    if (inteiro) IniciaLeitura(r.provedor, *r.leitora);
    escritora.Execute("ROLLBACK");
    if (inteiro) break;
    if (std::chrono::steady_clock::now() >= limite)
      Levanta(numero::FalhaDoBanco,
              "Não foi possível passar as transações de '" + banco.string() +
                  "-wal' para o banco de dados '" + banco.string() + "' em " +
                  std::to_string(espera.count()) +
                  " s: outro programa mantém uma leitura aberta nele. Nada foi alterado; tente "
                  "de novo quando o banco estiver menos ocupado.");
    // Another program's checkpoint may be waiting for the write lock this
    // one just let go: longer and longer pauses let it through.
    std::this_thread::sleep_for(pausa);
    pausa = std::min(pausa * 2, std::chrono::milliseconds(250));
  }
  escritora.Close();
}

}  // namespace

int ExecutaRetencaoDoBanco() {
  return AtendeRetencao([](const std::filesystem::path& banco, const std::string& senha,
                           std::chrono::seconds espera, const ChaveEntregue& chave) {
    auto r = std::make_shared<Retencao>(espera);
    // The program's key, when it came: the connections then derive none.
    if (chave.tem) r->provedor.ChavesDaExecucao()->Recebe(chave.sal, senha, chave.chave);
    r->banco.senha = senha;
    r->banco.quandoNaoAbre = QuandoNaoAbre::LevantaFalha;
    const std::string caminho = r->unidades.ParaWindows(banco);
    std::string texto = MontaTextoConexao(caminho, senha);
    struct ApagaAoSair {
      Retencao& r;
      std::string& texto;
      ~ApagaAoSair() {
        ApagaSegredo(r.banco.senha);
        ApagaSegredo(texto);
      }
    } apaga{*r, texto};
    // The connection waits for a writer's lock by itself, as every
    // connection of the program does; what it could not overcome comes
    // back to the program in the connection's own words.
    try {
      AbreConexao(r->banco, r->erro, caminho);
    } catch (const Falha& falha) {
      Levanta(numero::FalhaDoBanco, TextoConexaoNaoAbre(caminho, falha.descricao()));
    }
    ConexaoBanco& conexao = *r->banco.Conexao;
    if (IgualSemCaixa(PrimeiroValor(r->provedor, conexao, "PRAGMA journal_mode", "journal_mode"),
                      "wal"))
      RetemEmModoWal(*r, texto, banco, espera);
    else
      IniciaLeitura(r->provedor, conexao);
    const auto verifica = [r] { return ResultadoQuickCheck(r->provedor, r->Leitora()); };
    return BancoSeguro{verifica, [r] {
                         if (r->leitora) r->leitora->Close();
                         if (r->banco.Conexao->State() == adStateOpen) r->banco.Conexao->Close();
                       }};
  });
}

}  // namespace tavo
