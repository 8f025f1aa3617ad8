// Driver for bench/backup.sh.
//
//   compacta_arquivo_bench PASTA_KIT ARQUIVO ARQUIVO_ZIP
//     backs ARQUIVO up into ARQUIVO_ZIP (host paths) the way the update run
//     does: InicializaZip, then CompactaArquivo, with the compression kit
//     loaded from PASTA_KIT as from the program folder, through the real
//     file system.
//   compacta_arquivo_bench gera-texto ARQUIVO MEGABYTES
//     writes MEGABYTES MiB of Portuguese-looking prose, with the words'
//     frequencies falling off as in natural text, names and figures among
//     them, so that deflate finds what it finds in documents and reports;
//     the same bytes on every run and every machine.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "backup/mod_add_zip.h"
#include "bench/servicos_de_bancada.h"
#include "nucleo/programa.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tools/sorteio.h"

namespace {

namespace fs = std::filesystem;

class Identificador : public tavo::ObjetoGenerico {
 public:
  tavo::Valor Propriedade(const std::string&) const override { return int64_t{1}; }
};

// The demo tools' fixed-seed generator, with the seed the text has always
// been drawn from, so that its bytes stay those of earlier runs.
class Sorteio : public tavo::demo::Sorteio {
 public:
  Sorteio() : tavo::demo::Sorteio(0x2545F4914F6CDD1DULL) {}
};

const char* const kComuns[] = {
    "de",         "a",           "o",          "que",         "e",       "do",
    "da",         "em",          "um",         "para",        "é",       "com",
    "não",        "uma",         "os",         "no",          "se",      "na",
    "por",        "mais",        "as",         "dos",         "como",    "mas",
    "foi",        "ao",          "ele",        "das",         "tem",     "à",
    "seu",        "sua",         "ou",         "ser",         "quando",  "muito",
    "há",         "nos",         "já",         "está",        "também",  "só",
    "pelo",       "pela",        "até",        "isso",        "ela",     "entre",
    "era",        "depois",      "sem",        "mesmo",       "aos",     "ter",
    "seus",       "quem",        "nas",        "esse",        "eles",    "estão",
    "tinha",      "foram",       "essa",       "aluno",       "escola",  "turma",
    "nota",       "professor",   "matrícula",  "bimestre",    "série",   "disciplina",
    "frequência", "coordenação", "secretaria", "responsável", "unidade", "avaliação",
    "conselho",   "classe",      "período",    "ensino",      "projeto", "atividade",
};
const char* const kSilabas[] = {"ca",  "de",  "li",  "mo",  "ra", "ção", "pe", "ti", "ver", "nha",
                                "to",  "sa",  "me",  "lo",  "an", "es",  "cu", "ri", "bo",  "gen",
                                "tra", "pro", "men", "dor", "ão", "que", "fa", "ve", "pa",  "ções"};
const char* const kNomes[] = {"Ana",       "Maria",    "João",       "José",      "Pedro",
                              "Júlia",     "Lucas",    "Beatriz",    "Rafael",    "Camila",
                              "Antônio",   "Helena",   "Silva",      "Santos",    "Oliveira",
                              "Souza",     "Ferreira", "Almeida",    "Brasília",  "Taguatinga",
                              "Ceilândia", "Gama",     "Sobradinho", "Planaltina"};

// Words by rank; the rank drawn with a probability falling as 1 / rank.
std::vector<std::string> Vocabulario(Sorteio& s) {
  std::vector<std::string> v(std::begin(kComuns), std::end(kComuns));
  while (v.size() < 6000) {
    std::string w;
    const uint32_t silabas = 2 + s.Ate(3);
    for (uint32_t i = 0; i < silabas; ++i) w += kSilabas[s.Ate(std::size(kSilabas))];
    v.push_back(w);
  }
  return v;
}

int GeraTexto(const char* arquivo, long megabytes) {
  Sorteio s;
  const std::vector<std::string> vocabulario = Vocabulario(s);
  const double logV = std::log(static_cast<double>(vocabulario.size()) + 1);
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  const long long alvo = megabytes * 1024LL * 1024LL;
  long long escritos = 0;
  std::string linha, frase;
  long linhasNoParagrafo = 0;
  while (escritos < alvo) {
    // A sentence: 6 to 25 words, now and then a name or a figure.
    frase.clear();
    const uint32_t palavras = 6 + s.Ate(20);
    for (uint32_t i = 0; i < palavras; ++i) {
      std::string w;
      const uint32_t tipo = s.Ate(100);
      if (tipo < 4) {
        w = kNomes[s.Ate(std::size(kNomes))];
      } else if (tipo < 7) {
        w = std::to_string(s.Ate(tipo < 5 ? 2100 : 100000));
      } else {
        const auto r = static_cast<size_t>(std::exp(s.Fracao() * logV)) - 1;
        w = vocabulario[std::min(r, vocabulario.size() - 1)];
      }
      if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
      if (i > 0) frase += (s.Ate(12) == 0 ? ", " : " ");
      frase += w;
    }
    frase += s.Ate(10) == 0 ? "? " : ". ";
    // Lines of at most 76 characters, paragraphs of a few lines.
    size_t inicio = 0;
    while (inicio < frase.size()) {
      size_t cabe = 76 > linha.size() ? 76 - linha.size() : 0;
      if (frase.size() - inicio <= cabe) {
        linha.append(frase, inicio, std::string::npos);
        break;
      }
      size_t corte = frase.rfind(' ', inicio + cabe);
      if (corte == std::string::npos || corte < inicio) corte = inicio + cabe;
      linha.append(frase, inicio, corte - inicio);
      while (!linha.empty() && linha.back() == ' ') linha.pop_back();
      linha += '\n';
      if (++linhasNoParagrafo >= 4 + s.Ate(8)) {
        linha += '\n';
        linhasNoParagrafo = 0;
      }
      f << linha;
      escritos += static_cast<long long>(linha.size());
      linha.clear();
      inicio = corte + 1;
    }
  }
  f.close();
  if (!f) {
    std::fprintf(stderr, "não foi possível escrever %s\n", arquivo);
    return 2;
  }
  std::filesystem::resize_file(arquivo, static_cast<uintmax_t>(alvo));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "gera-texto")
    return GeraTexto(argv[2], std::atol(argv[3]));
  if (argc != 4) {
    std::fprintf(stderr,
                 "uso: compacta_arquivo_bench PASTA_KIT ARQUIVO ARQUIVO_ZIP\n"
                 "     compacta_arquivo_bench gera-texto ARQUIVO MEGABYTES\n");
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
