#include "deploy/copia_pasta.h"

#include "deploy/plano_copia.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/copia_em_lote.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/falha_de.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using teste::CaixaDeTeste;
using teste::EscreveArquivo;
using teste::JanelaDeTeste;
using teste::LeArquivo;
using teste::PastaTemporaria;

// The names a folder holds, as on disk.
std::set<std::string> Nomes(const fs::path& pasta) {
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
  return nomes;
}

// C: is a temporary folder holding the web root and, unless a test says
// otherwise, the package in C:\Pacote.
class CopiaPastaTest : public ::testing::Test {
 protected:
  CopiaPastaTest() {
    unidades.Define('C', tmp.caminho());
    fs::create_directories(web);
    fs::create_directories(pacote);
    fso = std::make_unique<SistemaArquivosDisco>(unidades);
    // Every yield is noted by how many progress texts came before it.
    janela.aoCeder = [this] { cessoes.push_back(caixa.historico.size()); };
  }

  void Copia() {
    CopiaPasta(*fso, janela, pastaPrograma, fso->GetFolder("C:\\Pacote\\Arquivos_Atualizados"),
               caixa);
  }

  // Runs the copy expecting it to fail; gives the failure.
  Falha CopiaFalhando() {
    return teste::FalhaDe([&] { Copia(); });
  }

  PastaTemporaria tmp;
  fs::path web = tmp / "inetpub" / "wwwroot";
  fs::path pacote = tmp / "Pacote" / "Arquivos_Atualizados";
  MapaUnidades unidades;
  std::unique_ptr<SistemaArquivosDisco> fso;
  JanelaDeTeste janela;
  CaixaDeTeste caixa;
  std::string pastaPrograma = "C:\\Pacote\\";
  std::vector<size_t> cessoes;
};

TEST_F(CopiaPastaTest, ExemploPassoAPasso) {
  EscreveArquivo(pacote / "leiame.txt", "leia-me");
  EscreveArquivo(pacote / "Tavo" / "index.asp", "<% novo %>");
  EscreveArquivo(pacote / "Tavo" / "Imagens" / "logo.gif", "GIF89a");

  Copia();

  EXPECT_EQ(caixa.historico, (std::vector<std::string>{
                                 "Lendo a subpasta Arquivos_Atualizados...",
                                 "Lendo a subpasta Tavo...",
                                 "Copiando o arquivo tavo\\imagens\\logo.gif...",
                                 "Copiando o arquivo tavo\\index.asp...",
                             }));
  // The window yields between batches of texts, however many the clock
  // made: never in the middle of one, never ahead of the texts.
  EXPECT_TRUE(std::is_sorted(cessoes.begin(), cessoes.end()));
  EXPECT_TRUE(cessoes.empty() || cessoes.back() <= caixa.historico.size());

  EXPECT_EQ(Nomes(web), std::set<std::string>{"tavo"});
  EXPECT_EQ(Nomes(web / "tavo"), (std::set<std::string>{"imagens", "index.asp"}));
  EXPECT_EQ(LeArquivo(web / "tavo" / "index.asp"), "<% novo %>");
  EXPECT_EQ(LeArquivo(web / "tavo" / "imagens" / "logo.gif"), "GIF89a");
}

TEST_F(CopiaPastaTest, PacoteSoComArquivosNaoCopiaNada) {
  EscreveArquivo(pacote / "leiame.txt", "leia-me");
  EscreveArquivo(pacote / "index.asp", "<% %>");

  Copia();

  EXPECT_TRUE(caixa.historico.empty());
  EXPECT_EQ(janela.cessoes, 0);
  EXPECT_TRUE(fs::is_empty(web));
}

TEST_F(CopiaPastaTest, PastasVaziasGanhamSeuAlvo) {
  fs::create_directories(pacote / "Tavo" / "Vazia" / "Funda");

  Copia();

  EXPECT_TRUE(fs::is_directory(web / "tavo" / "vazia" / "funda"));
  EXPECT_TRUE(fs::is_empty(web / "tavo" / "vazia" / "funda"));
  EXPECT_EQ(caixa.historico, (std::vector<std::string>{
                                 "Lendo a subpasta Arquivos_Atualizados...",
                                 "Lendo a subpasta Tavo...",
                                 "Lendo a subpasta Vazia...",
                             }));
}

// The installed site keeps its own spelling of folder names, its read-only
// files are replaced, and whatever the package does not carry stays.
TEST_F(CopiaPastaTest, AlvosExistentesSaoUsadosESubstituidos) {
  EscreveArquivo(pacote / "TAVO" / "Index.ASP", "novo index");
  EscreveArquivo(pacote / "TAVO" / "Relatórios" / "notas.asp", "novas notas");
  EscreveArquivo(web / "Tavo" / "Index.ASP", "velho index");
  EscreveArquivo(web / "Tavo" / "RELATÓRIOS" / "notas.asp", "velhas notas");
  EscreveArquivo(web / "Tavo" / "RELATÓRIOS" / "antigo.asp", "antigo");
  EscreveArquivo(web / "Tavo" / "config.inc", "config");
  fs::permissions(web / "Tavo" / "Index.ASP", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(web / "Tavo" / "RELATÓRIOS" / "notas.asp", fs::perms::owner_read);

  Copia();

  EXPECT_EQ(caixa.historico, (std::vector<std::string>{
                                 "Lendo a subpasta Arquivos_Atualizados...",
                                 "Lendo a subpasta TAVO...",
                                 "Copiando o arquivo tavo\\relatórios\\notas.asp...",
                                 "Copiando o arquivo tavo\\Index.ASP...",
                             }));
  EXPECT_EQ(Nomes(web), std::set<std::string>{"Tavo"});
  EXPECT_EQ(Nomes(web / "Tavo"), (std::set<std::string>{"Index.ASP", "RELATÓRIOS", "config.inc"}));
  EXPECT_EQ(Nomes(web / "Tavo" / "RELATÓRIOS"), (std::set<std::string>{"antigo.asp", "notas.asp"}));
  EXPECT_EQ(LeArquivo(web / "Tavo" / "Index.ASP"), "novo index");
  EXPECT_EQ(LeArquivo(web / "Tavo" / "RELATÓRIOS" / "notas.asp"), "novas notas");
  EXPECT_EQ(LeArquivo(web / "Tavo" / "RELATÓRIOS" / "antigo.asp"), "antigo");
  EXPECT_EQ(LeArquivo(web / "Tavo" / "config.inc"), "config");
}

TEST_F(CopiaPastaTest, PastaDoProgramaNaRaizDaUnidade) {
  fs::rename(pacote, tmp / "Arquivos_Atualizados");
  EscreveArquivo(tmp / "Arquivos_Atualizados" / "Tavo" / "a.asp", "a");
  pastaPrograma = "C:\\";

  CopiaPasta(*fso, janela, pastaPrograma, fso->GetFolder("C:\\Arquivos_Atualizados"), caixa);

  EXPECT_EQ(caixa.historico, (std::vector<std::string>{
                                 "Lendo a subpasta Arquivos_Atualizados...",
                                 "Copiando o arquivo tavo\\a.asp...",
                             }));
  EXPECT_EQ(LeArquivo(web / "tavo" / "a.asp"), "a");
}

// A folder that is not below the package folder keeps its drive in the
// relative path, and no folder is made for it.
TEST_F(CopiaPastaTest, PastaForaDoPacoteFalhaSemCriarNada) {
  EscreveArquivo(tmp / "Outra" / "Tavo" / "a.asp", "a");

  {
    const Falha f = teste::FalhaDe(
        [&] { CopiaPasta(*fso, janela, pastaPrograma, fso->GetFolder("C:\\Outra"), caixa); });
    EXPECT_EQ(f.numero(), numero::CaminhoNaoEncontrado);
    EXPECT_NE(f.descricao().find("c:\\inetpub\\wwwroot\\c:\\outra\\tavo"), std::string::npos)
        << f.descricao();
  }
  EXPECT_TRUE(fs::is_empty(web));
}

// Lets no file grow past a size while it lives, as a full disk would;
// writes beyond it fail instead of ending the process.
class LimiteDeTamanho {
 public:
  explicit LimiteDeTamanho(rlim_t bytes) {
    sinalAnterior_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &anterior_);
    rlimit novo = anterior_;
    novo.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &novo);
  }
  ~LimiteDeTamanho() {
    setrlimit(RLIMIT_FSIZE, &anterior_);
    signal(SIGXFSZ, sinalAnterior_);
  }
  LimiteDeTamanho(const LimiteDeTamanho&) = delete;
  LimiteDeTamanho& operator=(const LimiteDeTamanho&) = delete;

 private:
  rlimit anterior_{};
  sighandler_t sinalAnterior_;
};

// The tree's order is fixed by depth: Icones (i.gif), then logo.gif, then
// index.asp. Each case puts an obstacle in the way of one step; what came
// before it stays, what comes after it is never done.
struct Obstaculo {
  const char* nome;
  std::function<void(const fs::path& web, const fs::path& pacote)> prepara;
  const char* ultimoTexto;
  bool iconeCopiado;
  std::function<void(const fs::path& web)> confere;
  rlim_t limiteDeTamanho = 0;  // 0: none
};

void PrintTo(const Obstaculo& caso, std::ostream* os) {
  *os << caso.nome;
}

class CopiaPastaFalhaTest : public CopiaPastaTest,
                            public ::testing::WithParamInterface<Obstaculo> {};

TEST_P(CopiaPastaFalhaTest, FalhaNoMeioGuardaOQueFoiFeito) {
  EscreveArquivo(pacote / "Tavo" / "Imagens" / "Icones" / "i.gif", "icone");
  EscreveArquivo(pacote / "Tavo" / "Imagens" / "logo.gif", "logo novo");
  EscreveArquivo(pacote / "Tavo" / "index.asp", "index novo");
  EscreveArquivo(web / "tavo" / "index.asp", "index velho");
  fs::create_directories(web / "tavo" / "imagens");
  GetParam().prepara(web, pacote);
  std::set<std::string> antes = Nomes(web / "tavo" / "imagens");
  antes.insert("icones");

  std::optional<LimiteDeTamanho> limite;
  if (GetParam().limiteDeTamanho) limite.emplace(GetParam().limiteDeTamanho);
  Falha f = CopiaFalhando();
  limite.reset();

  EXPECT_FALSE(f.descricao().empty());
  ASSERT_FALSE(caixa.historico.empty());
  EXPECT_EQ(caixa.historico.back(), GetParam().ultimoTexto);
  // The walk ended at the failing step: no yield after it.
  EXPECT_TRUE(cessoes.empty() || cessoes.back() < caixa.historico.size());

  if (GetParam().iconeCopiado) {
    EXPECT_EQ(LeArquivo(web / "tavo" / "imagens" / "icones" / "i.gif"), "icone");
  }
  EXPECT_EQ(LeArquivo(web / "tavo" / "index.asp"), "index velho");
  // Nothing half-written is left beside the targets.
  std::set<std::string> agora = Nomes(web / "tavo" / "imagens");
  agora.insert("icones");
  EXPECT_EQ(agora, antes);
  EXPECT_EQ(Nomes(web / "tavo"), (std::set<std::string>{"imagens", "index.asp"}));
  GetParam().confere(web);
}

INSTANTIATE_TEST_SUITE_P(
    Obstaculos, CopiaPastaFalhaTest,
    ::testing::Values(
        Obstaculo{"ArquivoNoLugarDaPasta",
                  [](const fs::path& web, const fs::path&) {
                    EscreveArquivo(web / "tavo" / "imagens" / "icones", "não é pasta");
                  },
                  "Lendo a subpasta Imagens...", false,
                  [](const fs::path& web) {
                    EXPECT_EQ(LeArquivo(web / "tavo" / "imagens" / "icones"), "não é pasta");
                    EXPECT_FALSE(fs::exists(web / "tavo" / "imagens" / "logo.gif"));
                  }},
        Obstaculo{"PastaNoLugarDoArquivo",
                  [](const fs::path& web, const fs::path&) {
                    EscreveArquivo(web / "tavo" / "imagens" / "logo.gif" / "dentro.txt", "x");
                  },
                  "Copiando o arquivo tavo\\imagens\\logo.gif...", true,
                  [](const fs::path& web) {
                    EXPECT_EQ(LeArquivo(web / "tavo" / "imagens" / "logo.gif" / "dentro.txt"), "x");
                  }},
        // The new logo does not fit: the old one stays whole.
        Obstaculo{"DiscoCheioNoMeioDaCopia",
                  [](const fs::path& web, const fs::path& pacote) {
                    EscreveArquivo(web / "tavo" / "imagens" / "logo.gif", "logo velho");
                    EscreveArquivo(pacote / "Tavo" / "Imagens" / "logo.gif",
                                   std::string(1 << 20, 'L'));
                  },
                  "Copiando o arquivo tavo\\imagens\\logo.gif...", true,
                  [](const fs::path& web) {
                    EXPECT_EQ(LeArquivo(web / "tavo" / "imagens" / "logo.gif"), "logo velho");
                  },
                  64 * 1024}),
    [](const auto& info) { return std::string(info.param.nome); });

// A link that stays inside the package is taken as what it names.
TEST_F(CopiaPastaTest, LinkDentroDoPacoteCopiaOQueEleNomeia) {
  EscreveArquivo(pacote / "Comum" / "estilo.css", "css");
  EscreveArquivo(pacote / "Tavo" / "index.asp", "index");
  fs::create_symlink("../Comum/estilo.css", pacote / "Tavo" / "estilo.css");
  fs::create_directory_symlink("../Comum", pacote / "Tavo" / "Comum");

  Copia();

  EXPECT_EQ(LeArquivo(web / "comum" / "estilo.css"), "css");
  EXPECT_EQ(LeArquivo(web / "tavo" / "estilo.css"), "css");
  EXPECT_EQ(LeArquivo(web / "tavo" / "comum" / "estilo.css"), "css");
  EXPECT_FALSE(fs::is_symlink(web / "tavo" / "estilo.css"));
  EXPECT_FALSE(fs::is_symlink(web / "tavo" / "comum"));
}

// A link that leads out of the package or back into a folder the walk is
// in fails before anything is made for it.
struct LinkRecusado {
  const char* nome;
  std::function<void(const PastaTemporaria& tmp, const fs::path& pacote)> prepara;
  const char* link;  // below Tavo; none when the walk's order decides which link fails
  int32_t numero;
  const char* motivo;
};

void PrintTo(const LinkRecusado& caso, std::ostream* os) {
  *os << caso.nome;
}

class CopiaPastaLinkTest : public CopiaPastaTest,
                           public ::testing::WithParamInterface<LinkRecusado> {};

TEST_P(CopiaPastaLinkTest, LinkRecusado) {
  const LinkRecusado& caso = GetParam();
  EscreveArquivo(tmp / "Fora" / "segredo.txt", "segredo");
  EscreveArquivo(pacote / "Tavo" / "Sub" / "a.asp", "a");
  caso.prepara(tmp, pacote);

  Falha f = CopiaFalhando();

  EXPECT_EQ(f.numero(), caso.numero) << f.descricao();
  EXPECT_NE(f.descricao().find(caso.motivo), std::string::npos) << f.descricao();
  if (!caso.link) return;
  EXPECT_NE(f.descricao().find(std::string("\\Tavo\\") + caso.link), std::string::npos)
      << f.descricao();
  // Nothing was made for the link.
  std::set<std::string> nomes = Nomes(web / "tavo");
  nomes.erase("sub");
  EXPECT_TRUE(nomes.empty()) << *nomes.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Links, CopiaPastaLinkTest,
    ::testing::Values(
        LinkRecusado{"ArquivoForaDoPacote",
                     [](const PastaTemporaria& tmp, const fs::path& pacote) {
                       fs::create_symlink(tmp / "Fora" / "segredo.txt",
                                          pacote / "Tavo" / "senha.txt");
                     },
                     "senha.txt", numero::PermissaoNegada, "fora da pasta do pacote"},
        LinkRecusado{"LinkQuebrado",
                     [](const PastaTemporaria&, const fs::path& pacote) {
                       fs::create_symlink("nada.asp", pacote / "Tavo" / "quebrado.asp");
                     },
                     "quebrado.asp", numero::CaminhoNaoEncontrado, "não existe"},
        LinkRecusado{"PastaForaDoPacote",
                     [](const PastaTemporaria& tmp, const fs::path& pacote) {
                       fs::create_directory_symlink(tmp / "Fora", pacote / "Tavo" / "Etc");
                     },
                     "Etc", numero::PermissaoNegada, "fora da pasta do pacote"},
        LinkRecusado{"PastaDoProgramaAcimaDoPacote",
                     [](const PastaTemporaria&, const fs::path& pacote) {
                       fs::create_directory_symlink("../..", pacote / "Tavo" / "Pai");
                     },
                     "Pai", numero::PermissaoNegada, "fora da pasta do pacote"},
        LinkRecusado{"LacoNaPropriaPasta",
                     [](const PastaTemporaria&, const fs::path& pacote) {
                       fs::create_directory_symlink(".", pacote / "Tavo" / "Eu");
                     },
                     "Eu", numero::CaminhoNaoEncontrado, "de volta"},
        LinkRecusado{"LacoNaRaizDoPacote",
                     [](const PastaTemporaria&, const fs::path& pacote) {
                       fs::create_directory_symlink("..", pacote / "Tavo" / "Volta");
                     },
                     "Volta", numero::CaminhoNaoEncontrado, "de volta"},
        // Tavo\Atalho leads to Outra, whose own link leads back to Tavo.
        LinkRecusado{"LacoPorDoisLinks",
                     [](const PastaTemporaria&, const fs::path& pacote) {
                       fs::create_directories(pacote / "Outra");
                       fs::create_directory_symlink("../Outra", pacote / "Tavo" / "Atalho");
                       fs::create_directory_symlink("../Tavo", pacote / "Outra" / "Volta");
                     },
                     nullptr, numero::CaminhoNaoEncontrado, "de volta"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Many folders of many files, copied on several threads: the texts come in
// the walk's order, the count of files done only grows and ends at the
// total, and the plan names beforehand every target the copy makes.
TEST_F(CopiaPastaTest, MuitosArquivosEmOrdemComAndamentoEPlano) {
  std::vector<std::string> esperado{"Lendo a subpasta Arquivos_Atualizados..."};
  std::vector<std::string> alvos;
  for (int p = 0; p < 12; ++p) {
    const std::string pasta = "P" + std::to_string(10 + p);
    esperado.push_back("Lendo a subpasta Tavo...");
    for (int a = 0; a < 25; ++a) {
      const std::string nome = "a" + std::to_string(10 + a) + ".asp";
      EscreveArquivo(pacote / "Tavo" / pasta / nome, pasta + nome);
      esperado.push_back("Copiando o arquivo tavo\\p" + std::to_string(10 + p) + "\\" + nome +
                         "...");
      alvos.push_back("c:\\inetpub\\wwwroot\\tavo\\p" + std::to_string(10 + p) + "\\" + nome);
    }
  }

  const PlanoCopia plano =
      PlanejaCopia(*fso, pastaPrograma, fso->GetFolder("C:\\Pacote\\Arquivos_Atualizados"));
  std::vector<std::string> planejados;
  for (const auto& passo : plano.passos)
    if (passo.tipo == PlanoCopia::Tipo::Arquivo) planejados.push_back(plano.ArquivoAlvo(passo));
  EXPECT_EQ(planejados, alvos);
  EXPECT_EQ(plano.Arquivos(), alvos.size());
  EXPECT_TRUE(fs::is_empty(web)) << "planning changes nothing";

  std::vector<std::pair<size_t, size_t>> andamento;
  CopiaPasta(*fso, janela, plano, caixa,
             [&](size_t feitos, size_t total) { andamento.emplace_back(feitos, total); });

  EXPECT_EQ(caixa.historico, esperado);
  ASSERT_FALSE(andamento.empty());
  EXPECT_EQ(andamento.back(), std::make_pair(alvos.size(), alvos.size()));
  for (size_t i = 1; i < andamento.size(); ++i)
    EXPECT_LE(andamento[i - 1].first, andamento[i].first);
  for (int p = 0; p < 12; ++p)
    for (int a = 0; a < 25; ++a) {
      const std::string pasta = "P" + std::to_string(10 + p);
      const std::string nome = "a" + std::to_string(10 + a) + ".asp";
      EXPECT_EQ(LeArquivo(web / "tavo" / ("p" + std::to_string(10 + p)) / nome), pasta + nome);
    }
}

// A file in the middle of a large tree fails: every file before it is in
// place, it keeps its old bytes, and nothing after it was made, not even
// the folders the copy had made ahead; no temporary stays.
TEST_F(CopiaPastaTest, FalhaNoMeioDeMuitosArquivosGuardaSoOQueVeioAntes) {
  for (int p = 0; p < 30; ++p)
    for (int a = 0; a < 20; ++a)
      EscreveArquivo(pacote / "Tavo" / ("P" + std::to_string(10 + p)) /
                         ("a" + std::to_string(10 + a) + ".asp"),
                     "novo");
  EscreveArquivo(pacote / "Tavo" / "index.asp", "novo index");
  EscreveArquivo(web / "tavo" / "index.asp", "index velho");
  // p25\a15.asp cannot be replaced: a folder stands in its place.
  fs::create_directories(web / "tavo" / "p25" / "a15.asp");
  EscreveArquivo(web / "tavo" / "p25" / "a16.asp", "velho");

  Falha f = CopiaFalhando();

  EXPECT_EQ(f.numero(), numero::PermissaoNegada) << f.descricao();
  EXPECT_NE(f.descricao().find("p25\\a15.asp"), std::string::npos) << f.descricao();
  EXPECT_EQ(caixa.historico.back(), "Copiando o arquivo tavo\\p25\\a15.asp...");
  for (int p = 0; p < 30; ++p) {
    const fs::path pasta = web / "tavo" / ("p" + std::to_string(10 + p));
    if (p >= 15) {
      EXPECT_TRUE(p == 15 || !fs::exists(pasta)) << pasta;
      continue;
    }
    for (int a = 0; a < 20; ++a)
      EXPECT_EQ(LeArquivo(pasta / ("a" + std::to_string(10 + a) + ".asp")), "novo");
  }
  EXPECT_EQ(LeArquivo(web / "tavo" / "p25" / "a16.asp"), "velho");
  EXPECT_EQ(LeArquivo(web / "tavo" / "index.asp"), "index velho");
  std::set<std::string> p25;
  for (int a = 10; a < 15; ++a) p25.insert("a" + std::to_string(a) + ".asp");
  p25.insert("a15.asp");
  p25.insert("a16.asp");
  EXPECT_EQ(Nomes(web / "tavo" / "p25"), p25);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Lowers the soft limit of open descriptors while it lives.
class LimiteDeDescritores {
 public:
  explicit LimiteDeDescritores(rlim_t n) {
    getrlimit(RLIMIT_NOFILE, &anterior_);
    rlimit novo = anterior_;
    novo.rlim_cur = std::min(n, anterior_.rlim_max);
    setrlimit(RLIMIT_NOFILE, &novo);
  }
  ~LimiteDeDescritores() { setrlimit(RLIMIT_NOFILE, &anterior_); }
  LimiteDeDescritores(const LimiteDeDescritores&) = delete;
  LimiteDeDescritores& operator=(const LimiteDeDescritores&) = delete;

 private:
  rlimit anterior_{};
};

// The descriptors this process has open now.
rlim_t DescritoresAbertos() {
  rlim_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A tree of far more folders than the process may hold descriptors (the
// soft limit of a login session is often 1024; a package may have
// thousands of folders): the copy keeps a few descriptors open per
// thread, not one per folder it has handed over, and copies all of it.
TEST_F(CopiaPastaTest, MaisPastasQueDescritoresAbertos) {
  // Each thread holds two folders and two files; the rest is this test's.
  const rlim_t limite = DescritoresAbertos() + 4 * FiosDaCopia() + 16;
  const int pastas = static_cast<int>(limite) * 3;
  constexpr int kArquivos = 8;
  for (int p = 0; p < pastas; ++p)
    for (int a = 0; a < kArquivos; ++a)
      EscreveArquivo(
          pacote / "Tavo" / ("P" + std::to_string(p)) / ("a" + std::to_string(a) + ".asp"),
          std::to_string(p * kArquivos + a));
  {
    const LimiteDeDescritores limitado(limite);
    Copia();
  }
  for (int p = 0; p < pastas; ++p)
    for (int a = 0; a < kArquivos; ++a)
      ASSERT_EQ(
          LeArquivo(web / "tavo" / ("p" + std::to_string(p)) / ("a" + std::to_string(a) + ".asp")),
          std::to_string(p * kArquivos + a));
}

}  // namespace
}  // namespace tavo
