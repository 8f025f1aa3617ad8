// tavo-banco-demo: makes the demo school database.
//
//     tavo-banco-demo ARQUIVO [--tamanho-mb N]
//
// An SQLCipher file keyed with the configured database password, holding
// the demo school (esquema_demo.h, gerador_escola.h) filling it up to about
// N megabytes (2 by default; 200 makes the large one the benchmarks use).
// The rows are the same on every run. An existing file is never
// overwritten. The file is written through the program's own database
// service, as the updater reads it.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "platform/apaga_segredo.h"
#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/cria_banco_sqlcipher.h"
#include "platform/falha.h"
#include "platform/sistema_arquivos_disco.h"
#include "platform/texto_conexao.h"
#include "tools/esquema_demo.h"
#include "tools/gerador_escola.h"
#include "tools/gravador_banco.h"

namespace {

constexpr const char* kUso = "uso: tavo-banco-demo ARQUIVO [--tamanho-mb N]";

struct Erro {
  std::string mensagem;
};

int64_t LeTamanho(const std::string& texto) {
  char* fim = nullptr;
  errno = 0;
  long long v = std::strtoll(texto.c_str(), &fim, 10);
  if (texto.empty() || *fim != '\0' || errno != 0 || v < 1 || v > 100000)
    throw Erro{"tamanho inválido: '" + texto + "' (megabytes, de 1 a 100000)"};
  return v;
}

// Fills the new database at the host path `arquivo`; what was made.
struct Feito {
  tavo::demo::Contagem contagem;
  int64_t tamanho = 0;
};

Feito Preenche(const std::filesystem::path& arquivo, const tavo::Configuracao& configuracao,
               int64_t bytesDesejados) {
  tavo::SistemaArquivosDisco fso(configuracao.unidades);
  tavo::ProvedorSqlcipher provedor(fso);
  auto conexao = provedor.NovaConexao();
  {
    // Built as the program builds it: a password with quotes or ";" is
    // quoted, not read as more of the text.
    std::string texto = tavo::MontaTextoConexao(configuracao.unidades.ParaWindows(arquivo),
                                                configuracao.senhaBanco);
    // The text carries the password; keep no copy of it around.
    const tavo::ApagaAoSair apaga(texto);
    conexao->Open(texto);
  }
  // Nothing to protect while the file is being made: a failure removes it.
  conexao->Execute("PRAGMA journal_mode = OFF");
  conexao->Execute("PRAGMA synchronous = OFF");
  conexao->Execute("PRAGMA cache_size = -65536");
  conexao->BeginTrans();
  conexao->Execute(tavo::demo::kEsquemaDemo);
  tavo::demo::GravadorBanco gravador(provedor, *conexao);
  Feito feito;
  feito.contagem = tavo::demo::GeraEscola(gravador, bytesDesejados);
  gravador.Conclui();
  conexao->CommitTrans();
  feito.tamanho = gravador.Tamanho();
  conexao->Close();
  return feito;
}

}  // namespace

int main(int argc, char** argv) {
  std::string arquivo;
  int64_t megabytes = 2;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--tamanho-mb" && i + 1 < argc) {
        megabytes = LeTamanho(argv[++i]);
      } else if (arg.rfind("--tamanho-mb=", 0) == 0) {
        megabytes = LeTamanho(arg.substr(std::strlen("--tamanho-mb=")));
      } else if (arg == "--ajuda" || arg == "-h" || arg == "--help") {
        std::cout << kUso << "\n";
        return 0;
      } else if (!arg.empty() && arg[0] != '-' && arquivo.empty()) {
        arquivo = arg;
      } else {
        throw Erro{std::string(kUso)};
      }
    }
    if (arquivo.empty()) throw Erro{std::string(kUso)};
  } catch (const Erro& e) {
    std::cerr << "tavo-banco-demo: " << e.mensagem << "\n";
    return 2;
  }

  tavo::Configuracao configuracao;
  try {
    configuracao = tavo::LeConfiguracaoDoAmbiente();
  } catch (const tavo::Falha& f) {
    std::cerr << "tavo-banco-demo: " << f.descricao() << "\n";
    return 2;
  }

  std::error_code ec;
  const std::filesystem::path host = std::filesystem::absolute(arquivo, ec);
  try {
    if (ec) tavo::LevantaErroDoSistema(ec.value(), arquivo);
    tavo::CriaBancoSqlcipher(arquivo, configuracao.senhaBanco);
  } catch (const tavo::Falha& f) {
    std::cerr << "tavo-banco-demo: "
              << (f.numero() == tavo::numero::ArquivoJaExiste
                      ? arquivo + ": o arquivo já existe; não será sobrescrito"
                      : f.descricao())
              << "\n";
    return 1;
  }

  std::string falha;
  try {
    const Feito feito = Preenche(host, configuracao, megabytes * 1024 * 1024);
    const tavo::demo::Contagem& n = feito.contagem;
    std::cout << "Banco de demonstração criado: " << arquivo << " ("
              << feito.tamanho / (1024 * 1024) << " MB)\n"
              << "  " << n.unidades << " unidades de ensino, " << n.ambientes << " ambientes, "
              << n.usuarios << " usuários\n"
              << "  " << n.turmas << " turmas com " << n.seriesDeTurma << " séries, " << n.alunos
              << " alunos, " << n.notas << " notas\n"
              << "  versão instalada 2005.1.x; chave: a senha configurada\n";
    return 0;
  } catch (const tavo::Falha& f) {
    falha = f.descricao();
  } catch (const std::exception& e) {
    falha = e.what();
  }
  std::filesystem::remove(arquivo, ec);
  std::cerr << "tavo-banco-demo: " << falha << "\n";
  return 1;
}
