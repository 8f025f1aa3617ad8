// Driver for bench/copia_pasta.sh.
//
//   copia_pasta_bench gera PASTA ARQUIVOS BYTES
//     fills PASTA (empty) with a tree of ARQUIVOS files of varied sizes,
//     BYTES in all, spread over a few hundred folders of some depth; the
//     same arguments always give the same tree.
//   copia_pasta_bench copia RAIZ
//     with C: = RAIZ, copies C:\pacote\Arquivos_Atualizados into the web
//     root C:\inetpub\wwwroot (which must exist) through the real file
//     system, with a window that does nothing.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/servicos_de_bancada.h"
#include "deploy/copia_pasta.h"
#include "nucleo/programa.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"

namespace {

namespace fs = std::filesystem;

class SemCaixa : public tavo::CaixaTexto {
 public:
  void DefineTexto(const std::string& texto) override { ultimo_ = texto; }
  std::string Texto() const override { return ultimo_; }

 private:
  std::string ultimo_;
};

int Gera(const fs::path& raiz, long arquivos, long long bytes) {
  std::mt19937_64 sorte(20070612);
  const char* const nomes[] = {"Tavo",     "Imagens", "Scripts", "Relatorios", "Alunos",
                               "Notas",    "Turmas",  "Estilos", "Include",    "Ajuda",
                               "Cadastro", "Boletim", "Icones",  "Modelos",    "Admin"};
  const char* const extensoes[] = {".asp", ".gif", ".jpg", ".js", ".css", ".htm", ".inc", ".pdf"};

  // About one folder per 64 files, each below a folder chosen at random
  // among those of depth 5 or less.
  std::vector<fs::path> pastas{raiz / "Tavo"};
  std::vector<int> profundidade{1};
  const long totalPastas = std::max(1L, arquivos / 64);
  while (static_cast<long>(pastas.size()) < totalPastas) {
    size_t pai = sorte() % pastas.size();
    if (profundidade[pai] > 5) continue;
    pastas.push_back(pastas[pai] / (std::string(nomes[sorte() % std::size(nomes)]) +
                                    std::to_string(pastas.size())));
    profundidade.push_back(profundidade[pai] + 1);
  }
  for (const fs::path& p : pastas) fs::create_directories(p);

  // Sizes spread evenly on a log scale from 200 bytes to 4 MiB, then
  // scaled to the total: many small pages and scripts, a few large files.
  std::uniform_real_distribution<double> escala(std::log(200.0), std::log(4.0 * 1024 * 1024));
  std::vector<double> pesos(arquivos);
  double soma = 0;
  for (double& w : pesos) soma += (w = std::exp(escala(sorte)));
  std::vector<long long> tamanhos(arquivos);
  long long usados = 0;
  for (long i = 0; i < arquivos; ++i)
    usados += tamanhos[i] = static_cast<long long>(pesos[i] / soma * static_cast<double>(bytes));
  tamanhos[0] += bytes - usados;

  // One block of noise, written from a different offset for each file, so
  // that no two files are alike and nothing below can shortcut the copy.
  std::vector<char> ruido(8 << 20);
  for (char& c : ruido) c = static_cast<char>(sorte());
  for (long i = 0; i < arquivos; ++i) {
    fs::path arquivo = pastas[sorte() % pastas.size()] /
                       ("Arq" + std::to_string(i) + extensoes[sorte() % std::size(extensoes)]);
    std::ofstream f(arquivo, std::ios::binary);
    long long resta = tamanhos[i];
    size_t inicio = sorte() % ruido.size();
    while (resta > 0) {
      size_t n = std::min<long long>(resta, static_cast<long long>(ruido.size() - inicio));
      f.write(ruido.data() + inicio, static_cast<std::streamsize>(n));
      resta -= static_cast<long long>(n);
      inicio = 0;
    }
    if (!f) {
      std::fprintf(stderr, "não foi possível escrever %s\n", arquivo.c_str());
      return 1;
    }
  }
  std::printf("%ld arquivos, %zu pastas, %lld bytes\n", arquivos, pastas.size(), bytes);
  return 0;
}

int Copia(const fs::path& raiz) {
  tavo::MapaUnidades unidades;
  unidades.Define('C', raiz);
  tavo::SistemaArquivosDisco fso(unidades);
  tavo::bancada::SemBanco banco;
  tavo::bancada::RelogioParado relogio;
  tavo::bancada::SemJanela janela;
  SemCaixa caixa;
  tavo::Programa p(fso, banco, relogio, janela);
  p.pastaPrograma = "C:\\pacote";
  try {
    tavo::CopiaPasta(p.Fso, p.janela, p.pastaPrograma,
                     fso.GetFolder("C:\\pacote\\Arquivos_Atualizados"), caixa);
  } catch (const tavo::Falha& f) {
    std::fprintf(stderr, "falha %d: %s\n", f.numero(), f.descricao().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "gera" && argc == 5) return Gera(argv[2], std::atol(argv[3]), std::atoll(argv[4]));
  if (modo == "copia" && argc == 3) return Copia(argv[2]);
  std::fprintf(stderr,
               "uso: %s gera PASTA ARQUIVOS BYTES\n"
               "     %s copia RAIZ\n",
               argv[0], argv[0]);
  return 2;
}
