// Driver for bench/guarda_web.sh.
//
//   guarda_web_bench copia RAIZ            the copy alone
//   guarda_web_bench guarda-e-copia RAIZ   the replaced files kept first
//
// With C: = RAIZ, copies C:\pacote\Arquivos_Atualizados over the web root
// C:\inetpub\wwwroot (which holds the files it replaces). The second form
// first keeps what the copy will replace, as an update does (the list, the
// links in the backup folder C:\inetpub\wwwroot\tavo\bkp_atualizacao), then
// writes the zip of the kept files while the copy runs. Prints, in seconds:
// "guardar G copiar C zip Z", Z being how long the zip (and the removal of
// the links) went on after the copy had ended.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "app/guarda_arquivos_web.h"
#include "app/lista_da_copia.h"
#include "bench/servicos_de_bancada.h"
#include "deploy/copia_pasta.h"
#include "nucleo/programa.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

class SemCaixa : public tavo::CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override { ultimo_ = texto; }
  std::string Texto() const override { return ultimo_; }

 private:
  std::string ultimo_;
};

double Segundos(Relogio::time_point de, Relogio::time_point ate) {
  return std::chrono::duration<double>(ate - de).count();
}

int Executa(const fs::path& raiz, bool guarda) {
  tavo::MapaUnidades unidades;
  unidades.Define('C', raiz);
  tavo::SistemaArquivosDisco fso(unidades);
  tavo::bancada::SemBanco banco;
  tavo::bancada::RelogioParado relogio;
  tavo::bancada::SemJanela janela;
  SemCaixa caixa;
  tavo::Programa p(fso, banco, relogio, janela);
  p.pastaPrograma = "C:\\pacote";
  const fs::path pastaBackup = raiz / "inetpub" / "wwwroot" / "tavo" / "bkp_atualizacao";
  try {
    const tavo::Pasta pacote = fso.GetFolder("C:\\pacote\\Arquivos_Atualizados");
    const auto t0 = Relogio::now();
    std::future<bool> zip;
    std::string erro;
    std::vector<tavo::ItemDaCopia> itens;
    if (guarda) {
      itens = tavo::ListaOQueACopiaMuda(fso, p.pastaPrograma, pacote);
      tavo::GravaListaDaCopia(pastaBackup / "WEB_bancada.lista", itens);
      tavo::GuardaSubstituidos(itens, pastaBackup / "WEB_bancada.guardados");
      zip = std::async(std::launch::async, [&] {
        return tavo::ZipaGuardados(itens, pastaBackup / "WEB_bancada.guardados",
                                   pastaBackup / "WEB_bancada.zip", erro);
      });
    }
    const auto t1 = Relogio::now();
    tavo::CopiaPasta(p.Fso, p.janela, p.pastaPrograma, pacote, caixa);
    const auto t2 = Relogio::now();
    if (guarda && !zip.get()) {
      std::fprintf(stderr, "o zip dos arquivos guardados falhou: %s\n", erro.c_str());
      return 1;
    }
    // The links go once the zip is whole, as in an update; their removal
    // frees the replaced files' blocks, which the copy alone frees as it
    // renames over them, so it is counted here.
    if (guarda) tavo::RemovePastaDeGuardados(pastaBackup / "WEB_bancada.guardados");
    const auto t3 = Relogio::now();
    std::printf("guardar %.6f copiar %.6f zip %.6f\n", Segundos(t0, t1), Segundos(t1, t2),
                Segundos(t2, t3));
  } catch (const tavo::Falha& f) {
    std::fprintf(stderr, "falha %d: %s\n", f.numero(), f.descricao().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "copia" && argc == 3) return Executa(argv[2], false);
  if (modo == "guarda-e-copia" && argc == 3) return Executa(argv[2], true);
  std::fprintf(stderr,
               "uso: %s copia RAIZ\n"
               "     %s guarda-e-copia RAIZ\n",
               argv[0], argv[0]);
  return 2;
}
