// A copy killed with kill -9 in mid-file, on real files and processes: the
// live file stays whole, and what the dead copy left is removed by the next
// copy into that folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/falha.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;

constexpr size_t kMiB = size_t{1} << 20;

// A file of `mib` MiB, every byte `byte`.
void EscreveCheio(const fs::path& arquivo, size_t mib, char byte) {
  fs::create_directories(arquivo.parent_path());
  std::FILE* f = std::fopen(arquivo.c_str(), "wb");
  ASSERT_NE(f, nullptr) << arquivo;
  const std::string bloco(kMiB, byte);
  for (size_t i = 0; i < mib; ++i) ASSERT_EQ(std::fwrite(bloco.data(), 1, kMiB, f), kMiB);
  ASSERT_EQ(std::fclose(f), 0);
}

// Whether the file is `mib` MiB of `byte`, nothing else.
bool Inteiro(const fs::path& arquivo, size_t mib, char byte) {
  std::error_code ec;
  if (fs::file_size(arquivo, ec) != mib * kMiB || ec) return false;
  std::FILE* f = std::fopen(arquivo.c_str(), "rb");
  if (!f) return false;
  std::string bloco(kMiB, '\0');
  bool igual = true;
  for (size_t i = 0; igual && i < mib; ++i) {
    igual = std::fread(bloco.data(), 1, kMiB, f) == kMiB &&
            bloco.find_first_not_of(byte) == std::string::npos;
  }
  std::fclose(f);
  return igual;
}

// The names in a host folder that start as a copy's temporary does.
std::vector<std::string> Temporarios(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    if (nome.rfind(".~tavo-", 0) == 0) r.push_back(nome);
  }
  return r;
}

// A copy by the file-system service in a process of its own, killed with
// SIGKILL `atraso` after its named temporary appears in `pastaAlvo` (with
// `esperaTemporario`) or after it started. What happened to it.
struct Desfecho {
  bool morto = false;          // killed before it ended
  bool viuTemporario = false;  // its named temporary appeared
};

// With kNoMeioDoArquivo the copy is killed the moment its temporary holds
// some of the file's `tamanhoNovo` bytes but not all of them.
constexpr std::chrono::microseconds kNoMeioDoArquivo{-1};

Desfecho CopiaMorta(const MapaUnidades& unidades, const std::string& origem,
                    const std::string& destino, const fs::path& pastaAlvo,
                    std::chrono::microseconds atraso, bool esperaTemporario = true,
                    uintmax_t tamanhoNovo = 0) {
  const pid_t filho = ::fork();
  if (filho == 0) {
    try {
      SistemaArquivosDisco fso(unidades);
      fso.CopyFile(origem, destino, SubstituiExistente::Sim);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  Desfecho d;
  const std::string prefixo = ".~tavo-" + std::to_string(filho) + "-";
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (esperaTemporario) {
    if (::waitpid(filho, &status, WNOHANG) == filho) return d;  // ended first
    for (const auto& nome : Temporarios(pastaAlvo)) {
      if (nome.rfind(prefixo, 0) != 0) continue;
      // Killed in mid-file: once part of the file, not all of it, is
      // there, whatever this machine's speed.
      std::error_code ec;
      const uintmax_t escrito = fs::file_size(pastaAlvo / nome, ec);
      if (atraso == kNoMeioDoArquivo && (ec || escrito == 0 || escrito >= tamanhoNovo)) continue;
      d.viuTemporario = true;
    }
    if (d.viuTemporario || std::chrono::steady_clock::now() > limite) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (atraso != kNoMeioDoArquivo) std::this_thread::sleep_for(atraso);
  ::kill(filho, SIGKILL);
  ::waitpid(filho, &status, 0);
  d.morto = WIFSIGNALED(status);
  return d;
}

class CopiaMortaTeste : public ::testing::Test {
 protected:
  CopiaMortaTeste() { unidades.Define('c', tmp.caminho()); }

  PastaTemporaria tmp;
  MapaUnidades unidades;
};

TEST_F(CopiaMortaTeste, SubstituicaoMortaNoMeioDeixaOArquivoInteiroEOProximoLimpa) {
  // The new file is large enough that the copy is still writing when it is
  // killed; old and new differ in size and bytes.
  constexpr size_t kNovo = 128, kVelho = 32;
  EscreveCheio(tmp / "pacote/Tavo/grande.bin", kNovo, 'N');
  teste::EscreveArquivo(tmp / "pacote/Tavo/leve.txt", "leve");
  const fs::path web = tmp / "web/tavo";
  int mortos = 0, noMeio = 0, sobras = 0, perdidos = 0, vistosNoMeio = 0;
  // Twice at a point in mid-file found by the file's size, then at moments
  // after the temporary appeared, wherever the copy happens to be then.
  using std::chrono::milliseconds;
  const std::chrono::microseconds atrasos[] = {
      kNoMeioDoArquivo, kNoMeioDoArquivo, milliseconds(0),   milliseconds(1),  milliseconds(5),
      milliseconds(20), milliseconds(50), milliseconds(100), milliseconds(200)};
  for (const auto atraso : atrasos) {
    SCOPED_TRACE("atraso " + std::to_string(atraso.count()) + " us");
    EscreveCheio(web / "grande.bin", kVelho, 'V');

    Desfecho d = CopiaMorta(unidades, "c:\\pacote\\Tavo\\grande.bin", "c:\\web\\tavo\\", web,
                            atraso, true, kNovo * kMiB);
    mortos += d.morto;
    if (atraso == kNoMeioDoArquivo && d.viuTemporario) {
      ++vistosNoMeio;
      EXPECT_TRUE(d.morto) << "killed while its temporary was partly written";
    }
    const bool velho = Inteiro(web / "grande.bin", kVelho, 'V');
    const bool novo = Inteiro(web / "grande.bin", kNovo, 'N');
    EXPECT_TRUE(velho || novo) << "the live file is the old one or the new one, whole";
    perdidos += !(velho || novo);
    const auto deixados = Temporarios(web);
    sobras += !deixados.empty();
    noMeio += d.morto && velho;
    if (d.morto && velho) {
      EXPECT_EQ(deixados.size(), 1u) << "what this case is about";
    }

    // The next run's first copy into that folder takes the leftover away.
    SistemaArquivosDisco proximo(unidades);
    proximo.CopyFile("c:\\pacote\\Tavo\\leve.txt", "c:\\web\\tavo\\", SubstituiExistente::Sim);
    EXPECT_TRUE(Temporarios(web).empty());
    EXPECT_TRUE(velho ? Inteiro(web / "grande.bin", kVelho, 'V')
                      : Inteiro(web / "grande.bin", kNovo, 'N'))
        << "removing the leftover touched nothing else";
    EXPECT_EQ(teste::LeArquivo(web / "leve.txt"), "leve");
    proximo.CopyFile("c:\\pacote\\Tavo\\grande.bin", "c:\\web\\tavo\\", SubstituiExistente::Sim);
    EXPECT_TRUE(Inteiro(web / "grande.bin", kNovo, 'N'));
    EXPECT_TRUE(Temporarios(web).empty());
  }
  std::printf(
      "[ cópias mortas ] %zu tentativas, %d mortas (%d no meio do arquivo), %d deixaram "
      "temporário, %d arquivos perdidos\n",
      std::size(atrasos), mortos, noMeio, sobras, perdidos);
  // A file system that makes the copy in one step (a clone) never shows a
  // partly written file: there is no mid-file point to kill at there.
  if (vistosNoMeio > 0) {
    EXPECT_GE(noMeio, vistosNoMeio) << "copies must really be killed in mid-file";
  } else {
    std::printf("[ cópias mortas ] this file system never showed a partly written copy\n");
  }
  EXPECT_EQ(perdidos, 0);
}

TEST_F(CopiaMortaTeste, CopiaNovaMortaNoMeioNaoDeixaNada) {
  // Onto a name that is free the copy writes an unnamed file: killed at any
  // moment, nothing half-written is ever visible.
  EscreveCheio(tmp / "pacote/grande.bin", 256, 'N');
  const fs::path web = tmp / "web";
  fs::create_directories(web);
  for (int atraso : {0, 10, 40, 100}) {
    SCOPED_TRACE("atraso " + std::to_string(atraso) + " ms");
    fs::remove(web / "grande.bin");
    CopiaMorta(unidades, "c:\\pacote\\grande.bin", "c:\\web\\", web,
               std::chrono::milliseconds(atraso), false);
    EXPECT_TRUE(Temporarios(web).empty());
    EXPECT_TRUE(!fs::exists(web / "grande.bin") || Inteiro(web / "grande.bin", 256, 'N'));
  }
}

// Another process of the machine, alive until it is killed.
class ProcessoVivo {
 public:
  ProcessoVivo() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~ProcessoVivo() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

pid_t ProcessoMorto() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(CopiaMortaTeste, SoOQueUmaCopiaMortaDeixouEhRemovido) {
  ProcessoVivo vivo;
  const pid_t morto = ProcessoMorto();
  const std::string deVivo = ".~tavo-" + std::to_string(vivo.pid()) + "-0";
  const std::string deMorto = ".~tavo-" + std::to_string(morto) + "-3";
  const std::string meu = ".~tavo-" + std::to_string(::getpid()) + "-7";
  const fs::path web = tmp / "web";
  struct Caso {
    std::string nome;
    bool removido;
  } casos[] = {
      {deMorto, true},
      {".~tavo-" + std::to_string(morto) + "-12345", true},
      {deVivo, false},  // a copy still running
      {meu, false},
      {".~tavo-" + std::to_string(morto) + "-x", false},
      {".~tavo-" + std::to_string(morto), false},
      {".~tavo--1", false},
      {".~tavo-" + std::to_string(morto) + "-1.bak", false},
      {"~tavo-" + std::to_string(morto) + "-1", false},
      {"index.asp", false},
  };
  for (const auto& c : casos) teste::EscreveArquivo(web / c.nome, "parte");
  // Only plain files go: a folder or a link under such a name stays.
  const std::string pastaComONome = ".~tavo-" + std::to_string(morto) + "-8";
  const std::string linkComONome = ".~tavo-" + std::to_string(morto) + "-9";
  fs::create_directories(web / pastaComONome);
  fs::create_symlink(web / "index.asp", web / linkComONome);
  teste::EscreveArquivo(tmp / "pacote/novo.txt", "novo");

  SistemaArquivosDisco fso(unidades);
  fso.CopyFile("c:\\pacote\\novo.txt", "c:\\web\\", SubstituiExistente::Sim);
  for (const auto& c : casos)
    EXPECT_EQ(fs::exists(fs::symlink_status(web / c.nome)), !c.removido) << c.nome;
  EXPECT_TRUE(fs::is_directory(web / pastaComONome));
  EXPECT_TRUE(fs::is_symlink(web / linkComONome));
  EXPECT_EQ(teste::LeArquivo(web / "index.asp"), "parte");
  EXPECT_EQ(teste::LeArquivo(web / "novo.txt"), "novo");

  // Once per folder in a run: a later leftover waits for the next run.
  teste::EscreveArquivo(web / deMorto, "parte");
  fso.CopyFile("c:\\pacote\\novo.txt", "c:\\web\\", SubstituiExistente::Sim);
  EXPECT_TRUE(fs::exists(web / deMorto));
  SistemaArquivosDisco outraExecucao(unidades);
  outraExecucao.CopyFile("c:\\pacote\\novo.txt", "c:\\web\\", SubstituiExistente::Sim);
  EXPECT_FALSE(fs::exists(web / deMorto));
  EXPECT_TRUE(fs::exists(web / deVivo));
}

}  // namespace
}  // namespace tavo
