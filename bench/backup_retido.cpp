// Driver for bench/backup_retido.sh: three ways of backing up a database
// that another program may be writing into.
//
//   backup_retido_bench solto       PASTA_KIT BANCO ARQUIVO_ZIP
//     the kit alone, nothing holding the database (what is measured against)
//   backup_retido_bench retido      PASTA_KIT BANCO ARQUIVO_ZIP
//     the run's way: this program started again as the holder of a read
//     transaction while the kit archives the file itself
//   backup_retido_bench instantaneo PASTA_KIT BANCO ARQUIVO_ZIP
//     a snapshot written by the engine (the online backup API) beside the
//     archive, archived by the kit, then removed
//   backup_retido_bench verificado  PASTA_KIT BANCO ARQUIVO_ZIP
//     the run's backup phase whole: held, archived, and the holder's
//     integrity check waited for (with the key handed over, as the run
//     does it after its own first connection)
//   backup_retido_bench adiante     PASTA_KIT BANCO ARQUIVO_ZIP
//     the run's backup phase as it is now: the same start, but the check
//     is begun and awaited on a thread once the archive is in place, where
//     the run starts the copy of the web files; then its verdict is awaited as the
//     run awaits it after the copy. Prints "oculto S": the seconds from
//     the start of the copy to the verdict, the part of the check that the
//     copy hides (all of it when the copy takes longer)
//   backup_retido_bench prepara-wal BANCO MEGABYTES
//     puts the database into WAL mode and leaves about MEGABYTES of
//     committed rewrites in its -wal, as a web application that keeps it
//     open would (the process ends without closing, so no checkpoint runs)
//
// The password is the one of the settings the environment names, as in
// the program; it never appears on the command line.

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/retencao_banco.h"
#include "app/veredito_do_banco.h"
#include "backup/banco_retido.h"
#include "backup/mod_add_zip.h"
#include "bench/servicos_de_bancada.h"
#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "platform/texto_conexao.h"

namespace {

namespace fs = std::filesystem;

class Identificador : public tavo::ObjetoGenerico {
 public:
  tavo::Valor Propriedade(const std::string&) const override { return int64_t{1}; }
};

sqlite3* Abre(const fs::path& arquivo, const std::string& senha, int modo) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(arquivo.c_str(), &db, modo, nullptr) != SQLITE_OK)
    tavo::Levanta(tavo::numero::FalhaDoBanco, sqlite3_errmsg(db));
  std::string chave = "PRAGMA key = '";
  for (char c : senha) chave += c == '\'' ? std::string("''") : std::string(1, c);
  chave += "'";
  sqlite3_exec(db, chave.c_str(), nullptr, nullptr, nullptr);
  return db;
}

void Instantaneo(const fs::path& banco, const fs::path& copia, const std::string& senha) {
  sqlite3* origem = Abre(banco, senha, SQLITE_OPEN_READONLY);
  sqlite3* destino = Abre(copia, senha, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* b = sqlite3_backup_init(destino, "main", origem, "main");
  const int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(destino);
  if (b) sqlite3_backup_finish(b);
  const std::string erro = sqlite3_errmsg(destino);
  sqlite3_close(destino);
  sqlite3_close(origem);
  if (rc != SQLITE_DONE) tavo::Levanta(tavo::numero::FalhaDoBanco, "backup: " + erro);
}

}  // namespace

// Rewrites whole pages until the -wal holds about `megabytes` of them.
int PreparaWal(const fs::path& banco, int megabytes) {
  const tavo::Configuracao configuracao = tavo::LeConfiguracao(tavo::ArquivoDeConfiguracao());
  sqlite3* db = Abre(banco, configuracao.senhaBanco, SQLITE_OPEN_READWRITE);
  const auto executa = [db](const std::string& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), erro ? erro : "?");
      std::_Exit(1);
    }
  };
  executa("PRAGMA journal_mode = WAL");
  executa("PRAGMA wal_autocheckpoint = 0");
  executa("CREATE TABLE IF NOT EXISTS bancada_wal (n integer primary key, dados blob)");
  const int lotes = megabytes * 4;
  for (int i = 0; i < lotes; ++i)
    executa(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 250) "
        "INSERT OR REPLACE INTO bancada_wal SELECT " +
        std::to_string(i % 8) + " * 1000 + n, randomblob(800) FROM c");
  std::fflush(nullptr);
  std::_Exit(0);  // the -wal stays as it is
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], tavo::kOpcaoRetencao) == 0)
    return tavo::ExecutaRetencaoDoBanco();
  if (argc == 4 && std::strcmp(argv[1], "prepara-wal") == 0)
    return PreparaWal(fs::absolute(argv[2]), std::atoi(argv[3]));
  if (argc != 5) {
    std::fprintf(
        stderr,
        "uso: backup_retido_bench solto|retido|instantaneo|verificado|adiante PASTA_KIT BANCO "
        "ARQUIVO_ZIP\n       backup_retido_bench prepara-wal BANCO MEGABYTES\n");
    return 2;
  }
  const std::string modo = argv[1];
  tavo::MapaUnidades unidades;
  tavo::SistemaArquivosDisco fso(unidades);
  tavo::bancada::SemBanco provedor;
  tavo::bancada::RelogioParado relogio;
  tavo::bancada::SemJanela janela;
  tavo::Programa p(fso, provedor, relogio, janela);
  p.pastaPrograma = unidades.ParaWindows(fs::absolute(argv[2]));
  const fs::path banco = fs::absolute(argv[3]);
  const fs::path zip = fs::absolute(argv[4]);

  Identificador janelaPrincipal, caixa;
  try {
    const tavo::Configuracao configuracao = tavo::LeConfiguracaoDoAmbiente();
    const std::string& senha = configuracao.senhaBanco;
    tavo::InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, janelaPrincipal, caixa);
    if (modo == "solto") {
      tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(zip),
                            unidades.ParaWindows(banco));
    } else if (modo == "retido") {
      const tavo::BancoRetido parado =
          tavo::BancoRetido::Retem("/proc/self/exe", banco, senha, configuracao.esperaBanco);
      tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(zip),
                            unidades.ParaWindows(banco));
    } else if (modo == "adiante") {
      tavo::ProvedorSqlcipher provedorReal(p.Fso, configuracao.esperaBanco);
      tavo::BancoRetido parado =
          tavo::BancoRetido::Inicia("/proc/self/exe", banco, senha, configuracao.esperaBanco,
                                    provedorReal.ChavesDaExecucao());
      {
        auto conexao = provedorReal.NovaConexao();
        conexao->Open(tavo::MontaTextoConexao(unidades.ParaWindows(banco), senha));
        conexao->Close();
      }
      parado.EsperaPronto();
      tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(zip),
                            unidades.ParaWindows(banco));
      const auto inicioDaCopia = std::chrono::steady_clock::now();
      tavo::VereditoDoBanco veredito(parado);
      const std::string achados = veredito.Aguarda(p.janela);
      const std::chrono::duration<double> oculto = std::chrono::steady_clock::now() - inicioDaCopia;
      std::printf("oculto %.3f\n", oculto.count());
      if (achados != "ok") {
        std::fprintf(stderr, "verificação: %s\n", achados.c_str());
        return 1;
      }
    } else if (modo == "verificado") {
      // The run's order: the holder starts, the program's first connection
      // derives the key, the holder is handed it, the kit archives, and the
      // holder checks once the archive is in place.
      tavo::ProvedorSqlcipher provedorReal(p.Fso, configuracao.esperaBanco);
      tavo::BancoRetido parado =
          tavo::BancoRetido::Inicia("/proc/self/exe", banco, senha, configuracao.esperaBanco,
                                    provedorReal.ChavesDaExecucao());
      {
        auto conexao = provedorReal.NovaConexao();
        conexao->Open(tavo::MontaTextoConexao(unidades.ParaWindows(banco), senha));
        conexao->Close();
      }
      parado.EsperaPronto();
      tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(zip),
                            unidades.ParaWindows(banco));
      const std::string achados = parado.Verificacao();
      parado.Solta();
      if (achados != "ok") {
        std::fprintf(stderr, "verificação: %s\n", achados.c_str());
        return 1;
      }
    } else if (modo == "instantaneo") {
      const fs::path pasta = zip.parent_path() / "instantaneo";
      fs::create_directories(pasta);
      const fs::path copia = pasta / banco.filename();
      fs::remove(copia);
      Instantaneo(banco, copia, senha);
      tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(zip),
                            unidades.ParaWindows(copia));
      fs::remove_all(pasta);
    } else {
      std::fprintf(stderr, "modo desconhecido: %s\n", modo.c_str());
      return 2;
    }
  } catch (const tavo::Falha& falha) {
    std::fprintf(stderr, "Erro %d: %s\n", falha.numero(), falha.descricao().c_str());
    return 1;
  }
  return 0;
}
