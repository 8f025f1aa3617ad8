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
#include "bench/servicos_de_bancada.h"
#include "nucleo/programa.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"

namespace {

namespace fs = std::filesystem;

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
  tavo::bancada::SemBanco banco;
  tavo::bancada::RelogioParado relogio;
  tavo::bancada::SemJanela janela;
  tavo::Programa p(fso, banco, relogio, janela);
  p.pastaPrograma = unidades.ParaWindows(fs::absolute(argv[1]));

  Identificador janelaPrincipal, caixa;
  try {
    tavo::InicializaZip(p.Fso, p.janela, p.pastaPrograma, p.Err, janelaPrincipal, caixa);
    tavo::CompactaArquivo(p.Fso, p.pastaPrograma, unidades.ParaWindows(fs::absolute(argv[3])),
                          unidades.ParaWindows(fs::absolute(argv[2])));
  } catch (const tavo::Falha& falha) {
    std::fprintf(stderr, "Erro %d: %s\n", falha.numero(), falha.descricao().c_str());
    return 1;
  }
  return 0;
}
