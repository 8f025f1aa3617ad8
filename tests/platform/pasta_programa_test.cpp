/*
 * Checks how host paths turn back into Windows paths through a drive table, and how the program's
 * folder is derived from the running executable. Tests fill their own MapaUnidades, so definitions
 * do not carry over. Expected results rest on a match at folder boundaries, with Z: covering the
 * host root when no other drive fits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/mapa_unidades.h"
#include "platform/pasta_programa.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

TEST(PastaPrograma, CaminhoDoHostEmFormaWindows) {
  MapaUnidades m;
  m.Define('c', "/srv/escola/");
  m.Define('D', "/srv/escola/dados");
  m.Define('E', "/mnt");
  struct Caso {
    const char* host;
    const char* windows;
  } casos[] = {
      {"/srv/escola/temp_atualiza_tavo", "C:\\temp_atualiza_tavo"},
      {"/srv/escola", "C:\\"},
      {"/srv/escola/", "C:\\"},
      {"/srv/escola/Pacote/Sub", "C:\\Pacote\\Sub"},
      {"/srv/escola/dados/x", "D:\\x"},  // the longest drive folder wins
      {"/srv/escola/dadosx", "C:\\dadosx"},
      {"/srv/escolar/x", "Z:\\srv\\escolar\\x"},
      {"/mnt/a/../b", "E:\\b"},
      {"/usr/bin", "Z:\\usr\\bin"},
      {"/", "Z:\\"},
  };
  for (const auto& c : casos) EXPECT_EQ(m.ParaWindows(c.host), c.windows) << c.host;

  // With no definitions the root comes out under C:, although Z: stands for it too.
  MapaUnidades padrao;
  EXPECT_EQ(padrao.ParaWindows("/opt/pacote"), "C:\\opt\\pacote");
  EXPECT_EQ(padrao.ParaWindows("/"), "C:\\");
  padrao.Define('Z', "/srv");  // Z: cannot be changed
  EXPECT_EQ(padrao.Pasta('z'), fs::path("/"));
}

TEST(PastaPrograma, DriveFolderReachedThroughALink) {
  teste::PastaTemporaria tmp;
  fs::create_directories(tmp / "real/pacote");
  fs::create_directory_symlink(tmp / "real", tmp / "ligacao");
  MapaUnidades m;
  m.Define('C', tmp / "ligacao");
  EXPECT_EQ(m.ParaWindows(fs::canonical(tmp / "real/pacote")), "C:\\pacote");
}

TEST(PastaPrograma, PastaDoExecutavel) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  MapaUnidades m;
  m.Define('C', exe.parent_path().parent_path());
  EXPECT_EQ(PastaDoPrograma(m), "C:\\" + exe.parent_path().filename().string());
  // With C: on the executable's own folder nothing follows the drive, and the result keeps the
  // root's backslash.
  m.Define('C', exe.parent_path());
  EXPECT_EQ(PastaDoPrograma(m), "C:\\");
}

}  // namespace
}  // namespace tavo
