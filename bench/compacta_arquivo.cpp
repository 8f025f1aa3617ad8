// Driver for bench/backup.sh.
//
//   compacta_arquivo_bench PASTA_KIT ARQUIVO ARQUIVO_ZIP
//     backs ARQUIVO up into ARQUIVO_ZIP (host paths) the way the update run
//     does: InicializaZip, then CompactaArquivo, with the compression kit
//     loaded from PASTA_KIT as from the program folder, through the real
//     file system.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "backup/mod_add_zip.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/programa.h"
#include "platform/sistema_arquivos_disco.h"

namespace {

namespace fs = std::filesystem;

class SemBanco : public tavo::ProvedorBanco {
 public:
  std::unique_ptr<tavo::ConexaoBanco> NovaConexao() override { return nullptr; }
  std::unique_ptr<tavo::Recordset> NovoRecordset() override { return nullptr; }
};

class JanelaDoConsole : public tavo::ServicosJanela {
 public:
  void MsgBox(const std::string& texto, int, const std::string&) override {
    std::fprintf(stderr, "%s\n", texto.c_str());
  }
  void DoEvents() override {}
};

class RelogioParado : public tavo::Relogio {
 public:
  std::time_t Agora() const override { return 0; }
};

class Identificador : public tavo::ObjetoGenerico {
 public:
  tavo::Valor Propriedade(const std::string&) const override { return int64_t{1}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: compacta_arquivo_bench PASTA_KIT ARQUIVO ARQUIVO_ZIP\n");
    return 2;
  }
  tavo::MapaUnidades unidades;
  tavo::SistemaArquivosDisco fso(unidades);
  SemBanco banco;
  RelogioParado relogio;
  JanelaDoConsole janela;
  tavo::Programa p(fso, banco, relogio, janela);
  p.pastaPrograma = unidades.ParaWindows(fs::absolute(argv[1]));

  Identificador janelaPrincipal, caixa;
  try {
    tavo::InicializaZip(p, janelaPrincipal, caixa);
    tavo::CompactaArquivo(p, unidades.ParaWindows(fs::absolute(argv[3])),
                          unidades.ParaWindows(fs::absolute(argv[2])));
  } catch (const tavo::Falha& falha) {
    std::fprintf(stderr, "Erro %d: %s\n", falha.numero(), falha.descricao().c_str());
    return 1;
  }
  return 0;
}
