// The compression kit killed (kill -9) while it writes the backup archive,
// in a process of its own as in the program: the backup folder holds only
// whole archives afterwards, the earlier archive and the database are as
// they were, and the next run writes its archive.

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backup/kit/arquivo_zip.h"
#include "backup/kit/azip32.h"
#include "backup/kit/temporario_zip.h"
#include "tests/backup/ferramentas_zip.h"
#include "tests/backup/kit_carregado.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Large enough that writing its archive takes a good part of a second.
constexpr uint64_t kTamanhoBanco = uint64_t{256} << 20;

// Bytes as an encrypted database holds them (they do not compress), written
// without keeping them in memory.
void EscreveBanco(const fs::path& arquivo) {
  FILE* f = std::fopen(arquivo.c_str(), "wb");
  ASSERT_TRUE(f);
  std::mt19937_64 sorte(42);
  std::vector<uint64_t> bloco(1 << 17);
  for (uint64_t feito = 0; feito < kTamanhoBanco; feito += bloco.size() * 8) {
    for (auto& v : bloco) v = sorte();
    ASSERT_EQ(std::fwrite(bloco.data(), 8, bloco.size(), f), bloco.size());
  }
  std::fclose(f);
}

uint32_t CrcDoArquivo(const fs::path& arquivo) {
  FILE* f = std::fopen(arquivo.c_str(), "rb");
  if (!f) return 0;
  std::vector<unsigned char> buf(1 << 20);
  uLong crc = crc32(0, nullptr, 0);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) crc = crc32_z(crc, buf.data(), n);
  std::fclose(f);
  return static_cast<uint32_t>(crc);
}

// The size of the file the process `pid` has open inside `pasta` (named or
// not), or -1 while it has none.
int64_t TamanhoDoAbertoNaPasta(pid_t pid, const fs::path& pasta) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return -1;
  const std::string prefixo = pasta.string() + "/";
  int64_t tamanho = -1;
  while (const dirent* e = readdir(dir)) {
    const std::string link = fds + "/" + e->d_name;
    char alvo[4096];
    const ssize_t n = readlink(link.c_str(), alvo, sizeof alvo - 1);
    if (n <= 0) continue;
    if (std::string(alvo, static_cast<size_t>(n)).rfind(prefixo, 0) != 0) continue;
    struct stat st;
    if (stat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode)) tamanho = st.st_size;
  }
  closedir(dir);
  return tamanho;
}

// Runs `trabalho` in a child process and kills it with SIGKILL once the file
// it writes in `pasta` holds at least `limiar` bytes. True when it was
// killed, false when it ended first.
bool MataDuranteAEscrita(const std::function<int()>& trabalho, const fs::path& pasta,
                         int64_t limiar) {
  const pid_t pid = fork();
  if (pid == 0) _exit(trabalho());
  bool morto = false;
  const auto prazo = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < prazo) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (TamanhoDoAbertoNaPasta(pid, pasta) >= limiar) {
      kill(pid, SIGKILL);
      morto = true;
      break;
    }
    std::this_thread::sleep_for(200us);
  }
  if (!morto) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return morto && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class KitMortoFalhas : public ::testing::Test {
 protected:
  KitMortoFalhas() {
    fs::create_directories(bkp);
    fs::create_directories(banco.parent_path());
    EscreveBanco(banco);
    crcBanco = CrcDoArquivo(banco);
    // This morning's archive, which no later run may lose.
    const fs::path pequeno = pasta / "pequeno" / "QUEL_DAT.mdb";
    EscreveArquivo(pequeno, DadosDeTeste(300000));
    EXPECT_EQ(CompactaPeloKit(KIT_AZIP32, pequeno, zip), 0);
    anterior = LeArquivo(zip);
  }

  // Only whole archives in the folder, the morning's among them unchanged,
  // and the database as it was.
  void ConfereQueNadaSePerdeu() {
    bool achouAnterior = false;
    for (const std::string& nome : NomesNaPasta(bkp)) {
      SCOPED_TRACE(nome);
      EXPECT_EQ(fs::path(nome).extension(), ".zip");
      EXPECT_TRUE(UnzipAceita(bkp / nome));
      if (LeArquivo(bkp / nome) == anterior) achouAnterior = true;
    }
    EXPECT_TRUE(achouAnterior) << "the earlier archive is gone";
    EXPECT_EQ(fs::file_size(banco), kTamanhoBanco);
    EXPECT_EQ(CrcDoArquivo(banco), crcBanco) << "the database changed";
  }

  size_t Arquivos() {
    const std::vector<std::string> nomes = NomesNaPasta(bkp);
    return static_cast<size_t>(std::count_if(nomes.begin(), nomes.end(), [](const std::string& n) {
      return fs::path(n).extension() == ".zip";
    }));
  }

  // The next run writes its archive beside the earlier ones.
  void ConfereQueORunSeguinteTermina() {
    const size_t antes = Arquivos();
    ASSERT_EQ(CompactaPeloKit(KIT_AZIP32, banco, zip), 0);
    ConfereQueNadaSePerdeu();
    EXPECT_EQ(Arquivos(), antes + 1);
    EXPECT_EQ(TamanhoDescompactado(zip), kTamanhoBanco);
  }

  PastaTemporaria pasta;
  const fs::path banco = pasta / "bd" / "QUEL_DAT.mdb";
  const fs::path bkp = pasta / "bkp_atualizacao";
  const fs::path zip = bkp / "DADOS_2005.0.0_06122007.zip";
  uint32_t crcBanco = 0;
  std::string anterior;
};

// Killed as soon as the archive is begun, halfway, and once it is all
// written (while it is flushed, checked or put in place).
TEST_F(KitMortoFalhas, MortoDuranteOBackupDeixaSoArquivosInteiros) {
  const int64_t momentos[] = {0, static_cast<int64_t>(kTamanhoBanco / 2),
                              static_cast<int64_t>(kTamanhoBanco)};
  int mortos = 0;
  for (const int64_t limiar : momentos) {
    SCOPED_TRACE(limiar);
    const bool morto =
        MataDuranteAEscrita([&] { return CompactaPeloKit(KIT_AZIP32, banco, zip); }, bkp, limiar);
    if (morto) ++mortos;
    ConfereQueNadaSePerdeu();
  }
  EXPECT_GE(mortos, 2) << "the kit ended before it could be killed";
  ConfereQueORunSeguinteTermina();
}

// Where the file system has no unnamed files, the temporary archive has a
// name: a run killed while writing it leaves it behind, and the next run
// removes it, but never one whose writer still lives.
TEST_F(KitMortoFalhas, TemporarioComNomeDeUmRunMortoSaiNoRunSeguinte) {
  kit::PedidoZip pedido;
  pedido.origem = banco;
  pedido.destino = zip;
  pedido.nivel = 3;
  pedido.temporario = kit::FormaTemporario::ComNome;
  ASSERT_TRUE(MataDuranteAEscrita([&] { return kit::EscreveArquivoZip(pedido); }, bkp,
                                  static_cast<int64_t>(kTamanhoBanco / 4)));
  const std::vector<std::string> comSobra = NomesNaPasta(bkp);
  ASSERT_EQ(comSobra.size(), 2u);
  const std::string sobra = comSobra[0] == zip.filename() ? comSobra[1] : comSobra[0];
  EXPECT_EQ(sobra.rfind(zip.filename().string() + ".", 0), 0u) << sobra;
  EXPECT_EQ(fs::path(sobra).extension(), ".tmp");

  // A writer that is alive: its temporary archive stays.
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t vivo = fork();
  if (vivo == 0) {
    // It dies with the test, whatever happens to the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(canal[0]);
    kit::TemporarioZip temporario(bkp / "DADOS_outro.zip", kit::FormaTemporario::ComNome);
    const char pronto = 1;
    if (write(canal[1], &pronto, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  struct Mata {
    pid_t pid;
    ~Mata() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } mataNoFim{vivo};
  close(canal[1]);
  char pronto = 0;
  ASSERT_EQ(read(canal[0], &pronto, 1), 1);
  close(canal[0]);

  ASSERT_EQ(CompactaPeloKit(KIT_AZIP32, banco, zip), 0);
  std::vector<std::string> nomes = NomesNaPasta(bkp);
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), sobra), 0) << "the dead run's file stayed";
  const auto doVivo = std::find_if(nomes.begin(), nomes.end(), [](const std::string& n) {
    return n.rfind("DADOS_outro.zip.", 0) == 0;
  });
  EXPECT_NE(doVivo, nomes.end()) << "a living writer's file was removed";

  // Once that writer dies too, the next run removes its file as well.
  kill(vivo, SIGKILL);
  waitpid(vivo, nullptr, 0);
  mataNoFim.pid = -1;
  ConfereQueORunSeguinteTermina();
}

// A file system that fills up while the archive is written: the kit says
// so, and leaves the folder as it found it, with the earlier archive whole,
// no temporary file and the space given back; the database is untouched.
// Both forms of temporary file, on a small file system of its own.
TEST_F(KitMortoFalhas, DiscoCheioDuranteOBackupFalhaSemPerderNada) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path cheio = pasta / "cheio";
  fs::create_directories(cheio);
  // Room for the earlier archive and 16 MiB more: the database needs 256.
  const std::string opcoes = "size=" + std::to_string((anterior.size() >> 20) + 17) + "m";
  if (mount("tmpfs", cheio.c_str(), "tmpfs", 0, opcoes.c_str()) != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Desmonta {
    fs::path ponto;
    ~Desmonta() { umount2(ponto.c_str(), MNT_DETACH); }
  } desmonta{cheio};
  const fs::path doDia = cheio / "DADOS_2005.0.0_05122007.zip";
  EscreveArquivo(doDia, anterior);
  auto livre = [&] {
    struct statvfs v {};
    statvfs(cheio.c_str(), &v);
    return uint64_t{v.f_bavail} * v.f_frsize;
  };
  const uint64_t livreAntes = livre();

  const struct {
    const char* caso;
    kit::FormaTemporario forma;
  } casos[] = {{"sem nome", kit::FormaTemporario::SemNomeSePossivel},
               {"com nome", kit::FormaTemporario::ComNome}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    kit::PedidoZip pedido;
    pedido.origem = banco;
    pedido.destino = cheio / "DADOS_2005.0.0_06122007.zip";
    pedido.nivel = 3;
    pedido.temporario = caso.forma;
    EXPECT_EQ(kit::EscreveArquivoZip(pedido), kit::kZipDiscoCheio);
    EXPECT_EQ(NomesNaPasta(cheio), std::vector<std::string>{doDia.filename().string()});
    EXPECT_EQ(LeArquivo(doDia), anterior);
    EXPECT_EQ(livre(), livreAntes) << "the failed archive still holds space";
  }
  EXPECT_EQ(fs::file_size(banco), kTamanhoBanco);
  EXPECT_EQ(CrcDoArquivo(banco), crcBanco) << "the database changed";
}

}  // namespace
}  // namespace tavo::teste
