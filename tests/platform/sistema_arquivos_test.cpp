#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/falha.h"
#include "platform/lote_copias.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/falha_de.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using teste::EscreveArquivo;
using teste::FalhaDe;
using teste::LeArquivo;

// C: is a fresh temporary folder.
class SistemaArquivosTest : public ::testing::Test {
 protected:
  SistemaArquivosTest() : fso(Unidades()) {}

  MapaUnidades Unidades() {
    MapaUnidades m;
    m.Define('c', tmp.caminho());
    return m;
  }

  // Follows links, and the mask drops the file type bits so that the result compares with plain
  // octal modes.
  mode_t Modo(const fs::path& p) {
    struct stat e;
    EXPECT_EQ(::stat(p.c_str(), &e), 0) << p;
    return e.st_mode & 07777;
  }

  // Entries of a host folder whose name starts as the copy's temporary does.
  int Temporarios(const fs::path& pasta) {
    int n = 0;
    // A search from the end limited to position 0 can match at the start alone, so this is a
    // prefix test.
    for (auto& e : fs::directory_iterator(pasta))
      if (e.path().filename().string().rfind(".~", 0) == 0) ++n;
    return n;
  }

  // Must stay declared before fso: members are initialized in declaration order, and fso's
  // initializer reads tmp through Unidades().
  teste::PastaTemporaria tmp;
  SistemaArquivosDisco fso;
};

TEST_F(SistemaArquivosTest, MapeiaCaminhosWindowsNoDisco) {
  EscreveArquivo(tmp / "Tavo/Imagens/Logo.GIF", "gif");
  fs::create_directories(tmp / "Dup");
  // Needs a host file system that tells case apart, otherwise Dup and DUP are one folder and the
  // variant cases below test nothing.
  fs::create_directories(tmp / "DUP");
  fs::create_directories(tmp / "Versão");
  fs::create_directories(tmp / "caixa");
  // Sits beside caixa, not inside it. Each name is looked up in the folder reached so far, so
  // c:\Caixa\caixa2 becomes caixa/caixa2 and must not borrow the spelling CAIXA2 from the root.
  fs::create_directories(tmp / "CAIXA2");
  const std::string t = tmp.caminho().string();
  struct Caso {
    std::string windows;
    std::string host;
  } casos[] = {
      {"c:\\tavo\\imagens\\logo.gif", t + "/Tavo/Imagens/Logo.GIF"},
      {"C:/Tavo/Imagens/Logo.GIF", t + "/Tavo/Imagens/Logo.GIF"},
      {"c:\\TAVO/imagens\\\\LOGO.gif", t + "/Tavo/Imagens/Logo.GIF"},
      {"c:\\tavo\\imagens\\..\\.\\imagens\\logo.gif", t + "/Tavo/Imagens/Logo.GIF"},
      {"c:\\tavo\\Imagens\\", t + "/Tavo/Imagens"},
      // Names that do not exist keep their spelling, and so does all after.
      {"c:\\tavo\\Novo\\Sub\\X.txt", t + "/Tavo/Novo/Sub/X.txt"},
      {"c:\\tavo\\imagens\\logo.gif\\dentro", t + "/Tavo/Imagens/Logo.GIF/dentro"},
      // The exact spelling wins over a variant; among variants, byte order.
      {"c:\\Dup", t + "/Dup"},
      {"c:\\DUP", t + "/DUP"},
      {"c:\\dup", t + "/DUP"},
      {"c:\\VERSÃO", t + "/Versão"},
      {"c:\\Caixa\\caixa2", t + "/caixa/caixa2"},
      {"c:\\caixa2", t + "/CAIXA2"},
      {"c:\\", t},
      {"c:", t},
      {"c:\\..\\..", t},
      {"z:\\", "/"},
      {"Z:\\tmp", "/tmp"},
  };
  for (const auto& c : casos) EXPECT_EQ(fso.CaminhoHost(c.windows), fs::path(c.host)) << c.windows;
}

TEST_F(SistemaArquivosTest, CaminhoInvalidoNaoExisteEFalhaCom76) {
  // The parent exists, so a refusal of names under c:\a comes from the name itself and not from a
  // missing folder.
  fs::create_directories(tmp / "a");
  // Covers paths without a drive, a network share, characters Windows forbids in names, a control
  // character, a drive that is not defined and a digit in place of a drive letter.
  const char* invalidos[] = {"",           "\\tavo",   "tavo\\x",   "\\\\servidor\\pasta",
                             "c:\\a\\d:",  "c:\\a\\*", "c:\\a\\b?", "c:\\a\\\"b\"",
                             "c:\\a\\<b",  "c:\\a|b",  "q:\\a",     "1:\\a",
                             "c:\\a\\b\tc"};
  for (const char* c : invalidos) {
    // The existence questions answer false for a path that cannot be resolved, while CaminhoHost
    // throws for the same text.
    EXPECT_FALSE(fso.FolderExists(c)) << c;
    EXPECT_FALSE(fso.FileExists(c)) << c;
    Falha f = FalhaDe([&] { fso.CaminhoHost(c); });
    EXPECT_EQ(f.numero(), numero::CaminhoNaoEncontrado) << c;
    EXPECT_EQ(f.descricao(), std::string("Caminho não encontrado: ") + c);
  }
  EXPECT_EQ(FalhaDe([&] { fso.CreateFolder("c:\\a\\d:"); }).numero(), numero::CaminhoNaoEncontrado);
  EXPECT_EQ(FalhaDe([&] { fso.CreateFolder("c:\\a\\d:"); }).descricao(),
            "Caminho não encontrado: c:\\a\\d:");
}

TEST_F(SistemaArquivosTest, ExisteSoParaOTipoCerto) {
  EscreveArquivo(tmp / "Pasta/Arq.txt", "x");
  fs::create_symlink(tmp / "Pasta", tmp / "ligPasta");
  // Links count as what they point at, so this one, whose target does not exist, is not a file,
  // while ligPasta is a folder.
  fs::create_symlink(tmp / "nada", tmp / "morto");
  EXPECT_TRUE(fso.FolderExists("c:\\pasta"));
  EXPECT_TRUE(fso.FolderExists("c:\\pasta\\"));
  EXPECT_TRUE(fso.FolderExists("c:\\LIGPASTA"));
  EXPECT_FALSE(fso.FolderExists("c:\\pasta\\arq.txt"));
  EXPECT_TRUE(fso.FileExists("c:\\pasta\\ARQ.TXT"));
  EXPECT_FALSE(fso.FileExists("c:\\pasta"));
  EXPECT_FALSE(fso.FileExists("c:\\pasta\\falta.txt"));
  EXPECT_FALSE(fso.FileExists("c:\\falta\\falta.txt"));
  EXPECT_FALSE(fso.FileExists("c:\\morto"));
  EXPECT_FALSE(fso.FolderExists("c:\\pasta\\arq.txt\\x"));
}

TEST_F(SistemaArquivosTest, EnumeraPastasEArquivosMarcandoLinks) {
  fs::create_directories(tmp / "Raiz/Sub");
  EscreveArquivo(tmp / "Raiz/b.txt", "b");
  EscreveArquivo(tmp / "Raiz/Sub/dentro.txt", "d");
  fs::create_directory_symlink(tmp / "Raiz/Sub", tmp / "Raiz/ligSub");
  fs::create_symlink(tmp / "Raiz/b.txt", tmp / "Raiz/ligB");
  fs::create_symlink(tmp / "Raiz/nada", tmp / "Raiz/morto");

  Pasta raiz = fso.GetFolder("c:\\RAIZ\\");
  EXPECT_EQ(raiz.Name, "Raiz");
  // Name comes from the disk, but Path keeps the caller's spelling and loses the trailing
  // backslash. Paths of the entries listed below are built on that spelling.
  EXPECT_EQ(raiz.Path, "c:\\RAIZ");
  EXPECT_FALSE(raiz.EhLink);

  auto pastas = fso.SubFolders(raiz);
  // The order is part of the contract, since a directory iterator promises none. It goes by bytes:
  // capital S comes before small l, so Sub precedes ligSub, which an order without case would
  // reverse.
  ASSERT_EQ(pastas.size(), 2u);
  EXPECT_EQ(pastas[0].Name, "Sub");
  EXPECT_EQ(pastas[0].Path, "c:\\RAIZ\\Sub");
  EXPECT_FALSE(pastas[0].EhLink);
  EXPECT_EQ(pastas[1].Name, "ligSub");
  EXPECT_TRUE(pastas[1].EhLink);

  auto arquivos = fso.Files(raiz);
  ASSERT_EQ(arquivos.size(), 3u);
  EXPECT_EQ(arquivos[0].Name, "b.txt");
  EXPECT_EQ(arquivos[0].Path, "c:\\RAIZ\\b.txt");
  EXPECT_FALSE(arquivos[0].EhLink);
  EXPECT_EQ(arquivos[1].Name, "ligB");
  EXPECT_TRUE(arquivos[1].EhLink);
  // A link whose target is missing is still listed among the files, although FileExists answers
  // false for such a link.
  EXPECT_EQ(arquivos[2].Name, "morto");
  EXPECT_TRUE(arquivos[2].EhLink);

  auto dentro = fso.Files(pastas[0]);
  ASSERT_EQ(dentro.size(), 1u);
  EXPECT_EQ(dentro[0].Path, "c:\\RAIZ\\Sub\\dentro.txt");
  EXPECT_TRUE(fso.GetFolder("c:\\raiz\\ligsub").EhLink);

  Pasta unidade = fso.GetFolder("c:\\");
  EXPECT_EQ(unidade.Path, "c:\\");
  EXPECT_EQ(unidade.Name, "");
  auto daUnidade = fso.SubFolders(unidade);
  ASSERT_EQ(daUnidade.size(), 1u);
  EXPECT_EQ(daUnidade[0].Path, "c:\\Raiz");
}

TEST_F(SistemaArquivosTest, CriaUmNivelEFalhaComNumerosCertos) {
  fs::create_directories(tmp / "Tavo");
  EscreveArquivo(tmp / "arquivo", "x");
  fso.CreateFolder("c:\\tavo\\Imagens");
  EXPECT_TRUE(fs::is_directory(tmp / "Tavo/Imagens"));
  // A folder just made is found again under any case, never made twice.
  fso.CreateFolder("c:\\tavo\\imagens\\fotos");
  EXPECT_TRUE(fs::is_directory(tmp / "Tavo/Imagens/fotos"));

  // Anything already under the name, file or folder, gives the same failure as an existing file. A
  // parent that is missing, or is a file, counts as a path not found, because one level is made
  // per call.
  struct Caso {
    const char* caminho;
    int32_t numero;
    const char* descricao;
  } casos[] = {
      {"c:\\TAVO", numero::ArquivoJaExiste, "O arquivo já existe: c:\\TAVO"},
      {"c:\\tavo\\IMAGENS\\", numero::ArquivoJaExiste, "O arquivo já existe: c:\\tavo\\IMAGENS\\"},
      {"c:\\arquivo", numero::ArquivoJaExiste, "O arquivo já existe: c:\\arquivo"},
      {"c:\\", numero::ArquivoJaExiste, "O arquivo já existe: c:\\"},
      {"c:\\falta\\nova", numero::CaminhoNaoEncontrado, "Caminho não encontrado: c:\\falta\\nova"},
      {"c:\\arquivo\\nova", numero::CaminhoNaoEncontrado,
       "Caminho não encontrado: c:\\arquivo\\nova"},
  };
  for (const auto& c : casos) {
    Falha f = FalhaDe([&] { fso.CreateFolder(c.caminho); });
    EXPECT_EQ(f.numero(), c.numero) << c.caminho;
    EXPECT_EQ(f.descricao(), c.descricao);
  }
  for (const char* c : {"c:\\falta", "c:\\arquivo"}) {
    Falha f = FalhaDe([&] { fso.GetFolder(c); });
    EXPECT_EQ(f.numero(), numero::CaminhoNaoEncontrado);
    EXPECT_EQ(f.descricao(), std::string("Caminho não encontrado: ") + c);
  }
  // A Pasta is a plain value that may name a folder that does not exist. Listing it must fail
  // rather than give an empty list.
  EXPECT_EQ(FalhaDe([&] {
              fso.SubFolders(Pasta{"falta", "c:\\falta"});
            }).numero(),
            numero::CaminhoNaoEncontrado);
}

TEST_F(SistemaArquivosTest, CopiaCriaOuSubstituiPeloNomeSemCaixa) {
  EscreveArquivo(tmp / "pacote/index.asp", "novo");
  ::chmod((tmp / "pacote/index.asp").c_str(), 0640);
  // An old time shows whether the copy carries the source's time over, since a file simply written
  // would have the present one. The mode 0640 serves the same purpose for permissions.
  fs::last_write_time(tmp / "pacote/index.asp",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  EscreveArquivo(tmp / "Tavo/INDEX.ASP", "velho");

  fso.CopyFile("c:\\pacote\\index.asp", "c:\\tavo\\", SubstituiExistente::Sim);
  EXPECT_EQ(LeArquivo(tmp / "Tavo/INDEX.ASP"), "novo");
  // The entry already there keeps its spelling INDEX.ASP and receives the new content; a second
  // file differing in case would leave two versions side by side.
  EXPECT_FALSE(fs::exists(tmp / "Tavo/index.asp"));
  EXPECT_EQ(Modo(tmp / "Tavo/INDEX.ASP"), 0640u);
  EXPECT_EQ(fs::last_write_time(tmp / "Tavo/INDEX.ASP"),
            fs::last_write_time(tmp / "pacote/index.asp"));

  // The folder nova does not exist, so nova\.. has to be resolved in the text before the disk is
  // consulted, or this call would fail.
  fso.CopyFile("c:\\PACOTE\\INDEX.ASP", "c:\\tavo\\nova\\..\\", SubstituiExistente::Sim);
  fs::create_directories(tmp / "Tavo/Vazia");
  fso.CopyFile("c:\\pacote\\index.asp", "c:/tavo/vazia/", SubstituiExistente::Sim);
  EXPECT_EQ(LeArquivo(tmp / "Tavo/Vazia/index.asp"), "novo");
  EXPECT_EQ(Temporarios(tmp / "Tavo"), 0);
  EXPECT_EQ(Temporarios(tmp / "Tavo/Vazia"), 0);

  Falha existe = FalhaDe(
      [&] { fso.CopyFile("c:\\pacote\\index.asp", "c:\\tavo\\", SubstituiExistente::Nao); });
  EXPECT_EQ(existe.numero(), numero::ArquivoJaExiste);
  // The message joins the target folder as the caller wrote it with the file's name, so it says
  // index.asp although the entry on disk is INDEX.ASP.
  EXPECT_EQ(existe.descricao(), "O arquivo já existe: c:\\tavo\\index.asp");

  Falha semOrigem = FalhaDe(
      [&] { fso.CopyFile("c:\\pacote\\falta.asp", "c:\\tavo\\", SubstituiExistente::Sim); });
  EXPECT_EQ(semOrigem.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(semOrigem.descricao(), "Arquivo não encontrado: c:\\pacote\\falta.asp");
  // A folder given as the source is reported as a file not found, just like a missing name.
  EXPECT_EQ(
      FalhaDe([&] { fso.CopyFile("c:\\pacote", "c:\\tavo\\", SubstituiExistente::Sim); }).numero(),
      numero::ArquivoNaoEncontrado);

  Falha semPasta = FalhaDe(
      [&] { fso.CopyFile("c:\\pacote\\index.asp", "c:\\falta\\", SubstituiExistente::Sim); });
  EXPECT_EQ(semPasta.numero(), numero::CaminhoNaoEncontrado);
  EXPECT_EQ(semPasta.descricao(), "Caminho não encontrado: c:\\falta\\");
  // The copy does not create the missing target folder.
  EXPECT_FALSE(fs::exists(tmp / "falta"));

  // A folder where the file should go is not replaced.
  fs::create_directories(tmp / "Tavo/Pasta/index.asp");
  EXPECT_EQ(FalhaDe([&] {
              fso.CopyFile("c:\\pacote\\index.asp", "c:\\tavo\\pasta\\", SubstituiExistente::Sim);
            }).numero(),
            numero::PermissaoNegada);
}

// One batch, the names found without regard to letter case. The target
// folder already has INDEX.ASP and both Dup.txt and dup.txt; each copy
// says which entry it must end on, and the last copy onto an entry wins:
// an exact spelling from the listing, another spelling of it, a name the
// batch itself made first in another case, the same name twice.
TEST_F(SistemaArquivosTest, LoteAchaCadaNomeSemCaixaEOUltimoVence) {
  EscreveArquivo(tmp / "web/INDEX.ASP", "velho");
  EscreveArquivo(tmp / "web/Dup.txt", "velho D");
  EscreveArquivo(tmp / "web/dup.txt", "velho d");
  struct Caso {
    const char* origem;  // below c:\pacote, its bytes its own path
    const char* entrada;
  };
  const std::vector<Caso> casos = {
      {"a\\index.asp", "INDEX.ASP"},
      {"a\\dup.txt", "dup.txt"},      // as spelt in the listing, not the first in byte order
      {"b\\DUP.TXT", "Dup.txt"},      // another spelling: the first in byte order
      {"a\\novo.asp", "novo.asp"},    // new
      {"b\\NOVO.ASP", "novo.asp"},    // the entry the batch made
      {"b\\dup.txt", "dup.txt"},      // the exact one again
      {"a\\Dup.txt", "Dup.txt"},      // the first spelling again
      {"b\\index.asp", "INDEX.ASP"},  // a second source onto it
  };
  for (const Caso& c : casos) {
    std::string caminho = c.origem;
    for (char& ch : caminho)
      if (ch == '\\') ch = '/';
    EscreveArquivo(tmp / "pacote" / caminho, c.origem);
  }
  {
    auto lote = fso.IniciaLote();
    for (const Caso& c : casos) lote->Copia(std::string("c:\\pacote\\") + c.origem, "c:\\web\\");
    const ConclusaoLote r = lote->Conclui([] {});
    EXPECT_EQ(r.colocadas, casos.size());
    EXPECT_FALSE(r.falha);
  }
  std::set<std::string> entradas;
  for (const auto& e : fs::directory_iterator(tmp / "web"))
    entradas.insert(e.path().filename().string());
  EXPECT_EQ(entradas, (std::set<std::string>{"INDEX.ASP", "Dup.txt", "dup.txt", "novo.asp"}));
  // Each entry holds the last copy made onto it.
  for (const std::string& entrada : entradas) {
    std::string ultima;
    for (const Caso& c : casos)
      if (entrada == c.entrada) ultima = c.origem;
    EXPECT_EQ(LeArquivo(tmp / "web" / entrada), ultima) << entrada;
  }
}

// The same in a folder of thousands of names, among them names that begin
// others and names that differ in the case of accented letters: each copy
// ends on its entry (the exact spelling, else the first in byte order), and
// only the name the listing did not have is created.
TEST_F(SistemaArquivosTest, LoteAchaCadaNomeNumaPastaGrande) {
  std::set<std::string> antes;
  for (int i = 0; i < 3000; ++i) antes.insert("p" + std::to_string(i) + ".asp");
  for (const char* nome : {"Ação.asp", "AÇÃO.ASP", "índice", "x", "X.asp", "x.asp.bak"})
    antes.insert(nome);
  for (const std::string& nome : antes) EscreveArquivo(tmp / "web" / nome, "velho");
  struct Caso {
    const char* origem;  // below c:\pacote, its bytes its own path
    const char* entrada;
  };
  const std::vector<Caso> casos = {
      {"a\\p1234.asp", "p1234.asp"},
      {"a\\P2999.ASP", "p2999.asp"},
      {"a\\p0.asp", "p0.asp"},
      {"a\\ação.asp", "AÇÃO.ASP"},  // neither spelling: Ç comes before ç
      {"a\\Ação.asp", "Ação.asp"},
      {"a\\ÍNDICE", "índice"},
      {"a\\X", "x"},
      {"a\\x.ASP", "X.asp"},
      {"a\\X.ASP.BAK", "x.asp.bak"},
      {"a\\p30000.asp", "p30000.asp"},  // new, between listed names
      {"b\\P30000.ASP", "p30000.asp"},  // onto the entry the batch made
      {"b\\p1234.asp", "p1234.asp"},
  };
  for (const Caso& c : casos) {
    std::string caminho = c.origem;
    for (char& ch : caminho)
      if (ch == '\\') ch = '/';
    EscreveArquivo(tmp / "pacote" / caminho, c.origem);
  }
  {
    auto lote = fso.IniciaLote();
    for (const Caso& c : casos) lote->Copia(std::string("c:\\pacote\\") + c.origem, "c:\\web\\");
    const ConclusaoLote r = lote->Conclui([] {});
    EXPECT_EQ(r.colocadas, casos.size());
    EXPECT_FALSE(r.falha);
  }
  std::set<std::string> entradas;
  for (const auto& e : fs::directory_iterator(tmp / "web"))
    entradas.insert(e.path().filename().string());
  std::set<std::string> esperadas = antes;
  esperadas.insert("p30000.asp");
  EXPECT_EQ(entradas, esperadas);
  for (const std::string& entrada : entradas) {
    std::string ultima = "velho";
    for (const Caso& c : casos)
      if (entrada == c.entrada) ultima = c.origem;
    EXPECT_EQ(LeArquivo(tmp / "web" / entrada), ultima) << entrada;
  }
}

TEST_F(SistemaArquivosTest, CopiaQueFalhaNoMeioDeixaOAlvoInteiroESemTemporario) {
  // Reading the process's own memory at offset 0 fails after the copy has
  // begun: the temporary file exists by then.
  EscreveArquivo(tmp / "alvo/mem", "conteúdo antigo");
  // Z: reaches the host's root without being defined, which gives the test a path to /proc.
  Falha f =
      FalhaDe([&] { fso.CopyFile("z:\\proc\\self\\mem", "c:\\alvo\\", SubstituiExistente::Sim); });
  // The exact number is left open; what matters is that the failure names the source, where the
  // reading went wrong.
  EXPECT_NE(f.numero(), 0);
  EXPECT_NE(f.descricao().find("z:\\proc\\self\\mem"), std::string::npos) << f.descricao();
  EXPECT_EQ(LeArquivo(tmp / "alvo/mem"), "conteúdo antigo");
  EXPECT_EQ(Temporarios(tmp / "alvo"), 0);

  // A new target is not left half-written under its name either.
  fs::create_directories(tmp / "novo");
  EXPECT_NE(FalhaDe([&] {
              fso.CopyFile("z:\\proc\\self\\mem", "c:\\novo\\", SubstituiExistente::Sim);
            }).numero(),
            0);
  // Stricter than counting temporaries: no entry of any name may remain.
  EXPECT_TRUE(fs::is_empty(tmp / "novo"));
}

TEST_F(SistemaArquivosTest, SomenteLeituraEhImpostoPeloProprioServico) {
  EscreveArquivo(tmp / "pacote/a.txt", "novo");
  EscreveArquivo(tmp / "web/A.TXT", "velho");
  ::chmod((tmp / "web/A.TXT").c_str(), 0444);

  // On the host, removing or renaming over a file depends on the permissions of its folder, not of
  // the file, so mode 0444 would stop neither. The service has to look at the write bit itself.
  Falha copia =
      FalhaDe([&] { fso.CopyFile("c:\\pacote\\a.txt", "c:\\web\\", SubstituiExistente::Sim); });
  EXPECT_EQ(copia.numero(), numero::PermissaoNegada);
  EXPECT_EQ(copia.descricao(), "Permissão negada: c:\\web\\a.txt");
  EXPECT_EQ(LeArquivo(tmp / "web/A.TXT"), "velho");
  Falha apaga = FalhaDe([&] { fso.DeleteFile("c:\\web\\a.txt", ApagaSomenteLeitura::Nao); });
  EXPECT_EQ(apaga.numero(), numero::PermissaoNegada);
  EXPECT_EQ(apaga.descricao(), "Permissão negada: c:\\web\\a.txt");
  EXPECT_TRUE(fs::exists(tmp / "web/A.TXT"));

  // Normal gives the owner's write bit back and leaves the other bits.
  fso.SetAttr("c:\\web\\a.txt", 0);
  // The owner's write bit, 0200, added to 0444 makes 0644.
  EXPECT_EQ(Modo(tmp / "web/A.TXT"), 0644u);
  fso.CopyFile("c:\\pacote\\a.txt", "c:\\web\\", SubstituiExistente::Sim);
  EXPECT_EQ(LeArquivo(tmp / "web/A.TXT"), "novo");

  // The value 1 takes the owner's write bit away. It is set a second time below, on a file already
  // read-only, and must not fail there.
  fso.SetAttr("c:\\web\\a.txt", 1);
  EXPECT_EQ(Modo(tmp / "web/A.TXT") & S_IWUSR, 0u);
  fso.SetAttr("c:\\web\\a.txt", 1);
  // With Sim the read-only file goes without a SetAttr call first.
  fso.DeleteFile("c:\\web\\a.txt", ApagaSomenteLeitura::Sim);
  EXPECT_FALSE(fs::exists(tmp / "web/A.TXT"));

  Falha falta = FalhaDe([&] { fso.SetAttr("c:\\web\\falta.txt", 0); });
  EXPECT_EQ(falta.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(falta.descricao(), "Arquivo não encontrado: c:\\web\\falta.txt");
}

// What stands at a path, as the entry itself says: a link is not followed,
// so a link to a folder is no folder and a link's own bits are never
// read-only.
TEST_F(SistemaArquivosTest, AtributosDaPropriaEntrada) {
  EscreveArquivo(tmp / "web/Tavo/A.TXT", "a");
  EscreveArquivo(tmp / "web/Tavo/ro.txt", "ro");
  ::chmod((tmp / "web/Tavo/ro.txt").c_str(), 0444);
  fs::create_directories(tmp / "web/Tavo/Imagens");
  fs::create_directory_symlink(tmp / "web/Tavo/Imagens", tmp / "web/Tavo/ligPasta");
  fs::create_symlink(tmp / "web/Tavo/ro.txt", tmp / "web/Tavo/ligRo");
  const struct {
    const char* caminho;
    int atributos;
  } casos[] = {
      {"c:\\web\\tavo\\a.txt", 0}, {"c:\\web\\tavo\\RO.TXT", 1},   {"c:\\web\\tavo\\imagens", 16},
      {"c:\\web\\tavo", 16},       {"c:\\web\\tavo\\ligPasta", 0}, {"c:\\web\\tavo\\ligRo", 0},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(fso.GetAttr(caso.caminho), caso.atributos) << caso.caminho;
  ::chmod((tmp / "web/Tavo/Imagens").c_str(), 0555);
  EXPECT_EQ(fso.GetAttr("c:\\web\\tavo\\imagens"), 17);

  Falha falta = FalhaDe([&] { fso.GetAttr("c:\\web\\tavo\\falta.txt"); });
  EXPECT_EQ(falta.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(falta.descricao(), "Arquivo não encontrado: c:\\web\\tavo\\falta.txt");
}

TEST_F(SistemaArquivosTest, ApagaArquivosEPastas) {
  EscreveArquivo(tmp / "Pacote/Scripts/2005.3.txt", "x");
  EscreveArquivo(tmp / "Pacote/Arquivos/Tavo/ro.txt", "ro");
  ::chmod((tmp / "Pacote/Arquivos/Tavo/ro.txt").c_str(), 0444);
  fs::create_directories(tmp / "Fora/dentro");
  fs::create_directory_symlink(tmp / "Fora", tmp / "Pacote/ligFora");

  fso.DeleteFile("c:\\pacote\\scripts\\2005.3.TXT", ApagaSomenteLeitura::Nao);
  EXPECT_FALSE(fs::exists(tmp / "Pacote/Scripts/2005.3.txt"));
  Falha falta =
      FalhaDe([&] { fso.DeleteFile("c:\\pacote\\scripts\\2005.3.txt", ApagaSomenteLeitura::Nao); });
  EXPECT_EQ(falta.numero(), numero::ArquivoNaoEncontrado);
  EXPECT_EQ(falta.descricao(), "Arquivo não encontrado: c:\\pacote\\scripts\\2005.3.txt");
  // DeleteFile does not fall back to deleting a folder; the name is reported as no such file.
  EXPECT_EQ(
      FalhaDe([&] { fso.DeleteFile("c:\\pacote\\scripts", ApagaSomenteLeitura::Nao); }).numero(),
      numero::ArquivoNaoEncontrado);

  // A link to a folder goes; what it points at stays.
  fso.DeleteFolder("c:\\pacote\\LIGFORA", ApagaSomenteLeitura::Sim);
  // symlink_status looks at the link itself, where a plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "Pacote/ligFora")));
  EXPECT_TRUE(fs::is_directory(tmp / "Fora/dentro"));

  // Without force a read-only file inside stops it before anything goes.
  Falha semForca =
      FalhaDe([&] { fso.DeleteFolder("c:\\pacote\\arquivos", ApagaSomenteLeitura::Nao); });
  EXPECT_EQ(semForca.numero(), numero::PermissaoNegada);
  // The whole tree has to be checked before the first removal, otherwise a refusal could leave it
  // half deleted.
  EXPECT_TRUE(fs::exists(tmp / "Pacote/Arquivos/Tavo/ro.txt"));
  fso.DeleteFolder("c:\\PACOTE\\arquivos", ApagaSomenteLeitura::Sim);
  EXPECT_FALSE(fs::exists(tmp / "Pacote/Arquivos"));
  EXPECT_TRUE(fs::exists(tmp / "Pacote/Scripts"));

  Falha semPasta =
      FalhaDe([&] { fso.DeleteFolder("c:\\pacote\\arquivos", ApagaSomenteLeitura::Sim); });
  EXPECT_EQ(semPasta.numero(), numero::CaminhoNaoEncontrado);
  EXPECT_EQ(semPasta.descricao(), "Caminho não encontrado: c:\\pacote\\arquivos");
  // A drive's root is never deleted.
  EXPECT_EQ(FalhaDe([&] { fso.DeleteFolder("c:\\", ApagaSomenteLeitura::Sim); }).numero(),
            numero::PermissaoNegada);
  // This path contains a folder name but resolves to the root, so the refusal must look at the
  // resolved path and not at the text.
  EXPECT_EQ(FalhaDe([&] { fso.DeleteFolder("c:\\pacote\\..", ApagaSomenteLeitura::Sim); }).numero(),
            numero::PermissaoNegada);
  EXPECT_TRUE(fs::exists(tmp / "Pacote/Scripts"));
}

TEST_F(SistemaArquivosTest, NomesVistosSemCaixaAcompanhamMudancasDeFora) {
  // A folder last changed long ago has its listing kept; a change made
  // behind the service's back must still be seen.
  fs::create_directories(tmp / "antiga");
  EscreveArquivo(tmp / "antiga/um.txt", "1");
  // Done after um.txt is written, because creating an entry renews the folder's modification time.
  fs::last_write_time(tmp / "antiga", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Asking for the missing name first matters: it gives the service a negative answer that the new
  // file must overturn.
  EXPECT_FALSE(fso.FileExists("c:\\antiga\\DOIS.TXT"));
  EXPECT_TRUE(fso.FileExists("c:\\antiga\\UM.TXT"));
  EscreveArquivo(tmp / "antiga/dois.txt", "2");
  EXPECT_TRUE(fso.FileExists("c:\\antiga\\DOIS.TXT"));
  fs::remove(tmp / "antiga/um.txt");
  EXPECT_FALSE(fso.FileExists("c:\\antiga\\UM.TXT"));

  // What the service changes itself is seen at once, under any case.
  EscreveArquivo(tmp / "pacote/Novo.txt", "n");
  // The changes above made the folder recent again, so it is set back before the listing is asked
  // for.
  fs::last_write_time(tmp / "antiga", fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_FALSE(fso.FileExists("c:\\antiga\\novo.txt"));
  fso.CopyFile("c:\\pacote\\novo.txt", "c:\\antiga\\", SubstituiExistente::Sim);
  EXPECT_TRUE(fso.FileExists("c:\\antiga\\NOVO.TXT"));
  fso.CopyFile("c:\\pacote\\novo.txt", "c:\\ANTIGA\\", SubstituiExistente::Sim);
  // Throws if there is no file spelled exactly so, which also fixes the name: the call said
  // novo.txt, but the copy takes Novo.txt from the source on disk.
  EXPECT_EQ(fs::hard_link_count(tmp / "antiga/Novo.txt"), 1u);
  // Counts every entry except dois.txt; one means that the second copy replaced the first instead
  // of adding a variant.
  int n = 0;
  for (auto& e : fs::directory_iterator(tmp / "antiga")) n += e.path().filename() != "dois.txt";
  EXPECT_EQ(n, 1);
  fso.DeleteFile("c:\\antiga\\NOVO.txt", ApagaSomenteLeitura::Nao);
  EXPECT_FALSE(fso.FileExists("c:\\antiga\\novo.txt"));
  fso.CreateFolder("c:\\antiga\\Sub");
  EXPECT_TRUE(fso.FolderExists("c:\\ANTIGA\\SUB"));
  fso.CopyFile("c:\\pacote\\novo.txt", "c:\\antiga\\sub\\", SubstituiExistente::Sim);
  EXPECT_TRUE(fso.FileExists("c:\\antiga\\SUB\\NOVO.TXT"));
  // A folder with content goes without force as long as nothing inside it is read-only.
  fso.DeleteFolder("c:\\antiga\\sub", ApagaSomenteLeitura::Nao);
  EXPECT_FALSE(fso.FolderExists("c:\\antiga\\SUB"));
  // The new folder takes this spelling, not that of the deleted Sub, and starts empty, so nothing
  // remembered about the old content may answer for it.
  fso.CreateFolder("c:\\antiga\\SUB");
  EXPECT_TRUE(fs::is_directory(tmp / "antiga/SUB"));
  EXPECT_FALSE(fso.FileExists("c:\\antiga\\sub\\novo.txt"));
}

TEST_F(SistemaArquivosTest, PastaAchadaEmOutraCaixaAcompanhaMudancasDeFora) {
  // An installed tree in mixed case, untouched for an hour, reached in lower
  // case as the tree copy does.
  EscreveArquivo(tmp / "Tavo/Imagens/logo.gif", "1");
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Dated after the file is written, since creating entries renews a folder's time.
  for (const char* p : {"", "Tavo", "Tavo/Imagens"}) fs::last_write_time(tmp / p, antigo);
  const std::string t = tmp.caminho().string();
  // Repeated so that an answer kept from an earlier round is tested as well as a fresh one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fso.CaminhoHost("c:\\tavo\\imagens\\logo.gif"),
              fs::path(t + "/Tavo/Imagens/logo.gif"));
    EXPECT_TRUE(fso.FileExists("c:\\tavo\\imagens\\LOGO.GIF"));
  }
  // An exact spelling that appears wins from then on.
  fs::create_directories(tmp / "Tavo/imagens");
  EXPECT_EQ(fso.CaminhoHost("c:\\tavo\\imagens\\logo.gif"), fs::path(t + "/Tavo/imagens/logo.gif"));
  // The new folder is empty and hides Imagens completely: the search does not go back to the
  // variant to find logo.gif there.
  EXPECT_FALSE(fso.FileExists("c:\\tavo\\imagens\\logo.gif"));
  fs::remove(tmp / "Tavo/imagens");
  EXPECT_TRUE(fso.FileExists("c:\\tavo\\imagens\\logo.gif"));
  // A folder renamed to another case is followed.
  fs::rename(tmp / "Tavo/Imagens", tmp / "Tavo/IMAGENS");
  EXPECT_EQ(fso.CaminhoHost("c:\\tavo\\imagens\\logo.gif"), fs::path(t + "/Tavo/IMAGENS/logo.gif"));
  // Copies into it land in the installed folder.
  EscreveArquivo(tmp / "pacote/novo.gif", "n");
  fso.CopyFile("c:\\pacote\\novo.gif", "c:\\tavo\\imagens\\", SubstituiExistente::Sim);
  EXPECT_EQ(LeArquivo(tmp / "Tavo/IMAGENS/novo.gif"), "n");
  // Removing the tree through the service forgets it.
  fso.DeleteFolder("c:\\tavo\\imagens", ApagaSomenteLeitura::Sim);
  EXPECT_FALSE(fso.FileExists("c:\\tavo\\imagens\\logo.gif"));
  // Tavo still takes its spelling from the disk, while imagens, with nothing left to match, keeps
  // the caller's.
  EXPECT_EQ(fso.CaminhoHost("c:\\tavo\\imagens\\logo.gif"), fs::path(t + "/Tavo/imagens/logo.gif"));
}

TEST_F(SistemaArquivosTest, CopiaDeCanoOuPastaNaoEspera) {
  // Opening a pipe for reading normally waits until a writer comes, so a copy that did so would
  // hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((tmp / "cano").c_str(), 0644), 0);
  fs::create_directories(tmp / "alvo");
  EXPECT_EQ(
      FalhaDe([&] { fso.CopyFile("c:\\cano", "c:\\alvo\\", SubstituiExistente::Sim); }).numero(),
      numero::PermissaoNegada);
  EXPECT_EQ(Temporarios(tmp / "alvo"), 0);
}

TEST_F(SistemaArquivosTest, OutrasUnidadesDoMapa) {
  teste::PastaTemporaria outra;
  EscreveArquivo(outra / "Dados/x.txt", "x");
  MapaUnidades m;
  m.Define('C', tmp.caminho());
  m.Define('d', outra.caminho());
  SistemaArquivosDisco comD(m);
  EXPECT_TRUE(comD.FileExists("D:\\dados\\X.TXT"));
  EXPECT_TRUE(comD.FileExists("d:/Dados/x.txt"));
  EXPECT_FALSE(comD.FileExists("c:\\dados\\x.txt"));
  // The fixture's own service has no D: in its map, so the same path that comD finds is simply
  // absent here.
  EXPECT_FALSE(fso.FileExists("d:\\dados\\x.txt"));
}

}  // namespace
}  // namespace tavo
