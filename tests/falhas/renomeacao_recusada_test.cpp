// A copy of a large tree whose rename of one file is refused by the file
// system (the target made immutable): on real files, many of them replaced
// at once, the files before it in the walk's order are new, it and every
// file after it keep their old bytes, and no temporary stays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "deploy/copia_pasta.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/falha_de.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

void Escreve(const fs::path& arquivo, const std::string& texto) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string Le(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Sets or clears the immutable flag; false where the process or the file
// system cannot.
bool Imutavel(const fs::path& arquivo, bool sim) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = sim ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

TEST(RenomeacaoRecusada, ArquivosAntesNovosOsDepoisComoEram) {
  teste::PastaTemporaria tmp;
  const fs::path pacote = tmp / "Pacote" / "Arquivos_Atualizados" / "Tavo";
  const fs::path web = tmp / "inetpub" / "wwwroot" / "tavo";
  // Folders and names sort as they are numbered, so the walk's order is
  // the numbers' order.
  constexpr int kPastas = 100;
  constexpr int kArquivos = 20;
  const auto pasta = [](int p) {
    std::string n = std::to_string(p);
    return "p" + std::string(3 - n.size(), '0') + n;
  };
  const auto nome = [](int a) { return "a" + std::to_string(10 + a) + ".asp"; };
  for (int p = 0; p < kPastas; ++p)
    for (int a = 0; a < kArquivos; ++a) {
      Escreve(pacote / pasta(p) / nome(a), "novo");
      Escreve(web / pasta(p) / nome(a), "velho");
    }
  const int presaP = 60;
  const int presaA = 7;
  const fs::path presa = web / pasta(presaP) / nome(presaA);
  if (!Imutavel(presa, true))
    GTEST_SKIP() << "the immutable flag is not available here (needs root and a file system "
                    "that has it)";
  struct Solta {
    fs::path arquivo;
    ~Solta() { Imutavel(arquivo, false); }
  } solta{presa};

  MapaUnidades unidades;
  unidades.Define('C', tmp.caminho());
  SistemaArquivosDisco fso(unidades);
  teste::JanelaDeTeste janela;
  teste::CaixaDeTeste caixa;
  const Falha f = teste::FalhaDe([&] {
    CopiaPasta(fso, janela, "C:\\Pacote\\", fso.GetFolder("C:\\Pacote\\Arquivos_Atualizados"),
               caixa);
  });
  Imutavel(presa, false);

  EXPECT_NE(f.descricao().find(pasta(presaP) + "\\" + nome(presaA)), std::string::npos)
      << f.descricao();
  for (int p = 0; p < kPastas; ++p)
    for (int a = 0; a < kArquivos; ++a) {
      const bool antes = p < presaP || (p == presaP && a < presaA);
      ASSERT_EQ(Le(web / pasta(p) / nome(a)), antes ? "novo" : "velho") << pasta(p) << nome(a);
    }
  for (const auto& e : fs::recursive_directory_iterator(web))
    EXPECT_NE(e.path().filename().string().rfind(".~tavo-", 0), 0u) << e.path();
}

}  // namespace
}  // namespace tavo
