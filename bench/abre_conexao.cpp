// Opening a connection to an encrypted database: the engine keyed with the
// passphrase (a key derivation at every open, as each connection once did)
// against the provider, whose first connection derives the raw key and whose
// later ones reuse it.
//
//   abre_conexao_bench ARQUIVO [VEZES]
//
// The password is the configured one (ATUALIZATAVO_CONFIG), or the default.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/falha.h"
#include "platform/sistema_arquivos_disco.h"
#include "platform/texto_conexao.h"

namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What every connection did before: open, key with the passphrase, read.
bool AbreComSenha(const std::filesystem::path& arquivo, const std::string& senha) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_key(db, senha.data(), static_cast<int>(senha.size())) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
                SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: abre_conexao_bench ARQUIVO [VEZES]\n");
    return 2;
  }
  const std::filesystem::path arquivo = std::filesystem::absolute(argv[1]);
  const int vezes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  try {
    const tavo::Configuracao configuracao = tavo::LeConfiguracaoDoAmbiente();
    tavo::MapaUnidades unidades;
    unidades.Define('C', arquivo.parent_path());
    tavo::SistemaArquivosDisco fso(unidades);
    const std::string caminho = "C:\\" + arquivo.filename().string();

    std::vector<double> comSenha;
    for (int i = 0; i < vezes; ++i) {
      const auto t = Relogio::now();
      if (!AbreComSenha(arquivo, configuracao.senhaBanco)) {
        std::fprintf(stderr, "o banco não abre com a senha configurada\n");
        return 2;
      }
      comSenha.push_back(Ms(Relogio::now() - t));
    }

    tavo::ProvedorSqlcipher provedor(fso);
    double primeira = 0;
    std::vector<double> seguintes;
    for (int i = 0; i <= vezes; ++i) {
      const auto t = Relogio::now();
      auto c = provedor.NovaConexao();
      c->Open(tavo::MontaTextoConexao(caminho, configuracao.senhaBanco));
      c->Close();
      const double ms = Ms(Relogio::now() - t);
      if (i == 0)
        primeira = ms;
      else
        seguintes.push_back(ms);
    }
    std::printf("abertura com a senha (mediana de %d)\t%.1f ms\n", vezes, Mediana(comSenha));
    std::printf("provedor, primeira conexão\t%.1f ms\n", primeira);
    std::printf("provedor, conexões seguintes (mediana de %d)\t%.1f ms\n", vezes,
                Mediana(seguintes));
    std::printf("derivações de chave do provedor\t%d\n", provedor.Chaves().Derivacoes());
  } catch (const tavo::Falha& f) {
    std::fprintf(stderr, "%s\n", f.descricao().c_str());
    return 2;
  }
  return 0;
}
