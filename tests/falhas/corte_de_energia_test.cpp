// A power cut during an update, on a real file system.
//
// The model: the school (web root, database, the package in the temporary
// folder) lives on an ext4 file system made in an image file and attached
// to a loop device with direct I/O, so the image file holds at once what
// the file system has sent to its device and nothing of what it still
// keeps in memory (dirty pages, a journal transaction not yet committed).
// A copy of the image file's bytes, taken while the file system is still
// mounted and without any sync, is what a disk that kept every write it
// had received would hold after the power failed at that instant. The copy
// is then repaired as a boot would (e2fsck -y replays the journal) and
// mounted on its own. (A disk with a volatile cache can lose more than
// that, but only what no flush has covered yet, and the flushes are what
// this test is about.)
//
// Reading the image takes a while, so it must not change meanwhile: a copy
// that read the journal after the kernel had moved past a transaction but
// the block it wrote back from before would show a state no disk ever
// held. So the run is stopped (SIGSTOP to its process group) and the loop
// device left to finish the writes it has in flight; the file system is
// mounted with a journal commit interval longer than the test and made
// without lazy initialisation, so that with the run stopped nothing else
// writes to it. The copy then shows the disk at one instant of the run.
//
// Copies are taken during the copy of the web files, once the database
// update has begun, and right after the success line. In every one each
// web file of the package is either still absent or old, or whole with its
// new bytes, never empty or cut short; from the database update on, every
// one is new; the database opens sound and its recorded version matches
// the scripts applied.
//
// Needs the superuser and loop devices; skipped, with the reason, where
// they are not there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/relogio.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/processo_em_curso.h"
#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

ResultadoProcesso Roda(const std::vector<std::string>& argv) {
  return ExecutaProcesso(argv, {}, {}, {}, std::chrono::seconds(120));
}

// An ext4 file system in an image file, mounted through a loop device.
class Imagem {
 public:
  Imagem(const fs::path& pasta, const std::string& tamanho) : arquivo_(pasta / "escola.img") {
    ponto_ = pasta / "montada";
    fs::create_directories(ponto_);
    if (::geteuid() != 0) {
      motivo_ = "montar uma imagem pede o superusuário";
      return;
    }
    if (Roda({"truncate", "-s", tamanho, arquivo_.string()}).status != 0 ||
        Roda({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0",
              arquivo_.string()})
                .status != 0) {
      motivo_ = "mkfs.ext4 não pôde fazer a imagem";
      return;
    }
    // Direct I/O keeps the image file free of a second cache; where the
    // folder's file system cannot do it, the loop device writes through
    // the page cache, which a reader of the file sees just the same.
    auto r = Roda({"losetup", "--direct-io=on", "-f", "--show", arquivo_.string()});
    if (r.status != 0) r = Roda({"losetup", "-f", "--show", arquivo_.string()});
    if (r.status != 0) {
      motivo_ = "sem dispositivo de loop: " + r.erros;
      return;
    }
    dispositivo_ = r.saida.substr(0, r.saida.find('\n'));
    r = Roda({"mount", "-o", "commit=600", dispositivo_, ponto_.string()});
    if (r.status != 0) {
      motivo_ = "a imagem não pôde ser montada: " + r.erros;
      Roda({"losetup", "-d", dispositivo_});
      dispositivo_.clear();
      return;
    }
    montada_ = true;
  }
  ~Imagem() {
    if (montada_) Roda({"umount", "-l", ponto_.string()});
    if (!dispositivo_.empty()) Roda({"losetup", "-d", dispositivo_});
  }
  Imagem(const Imagem&) = delete;
  Imagem& operator=(const Imagem&) = delete;

  bool pronta() const { return montada_; }
  const std::string& motivo() const { return motivo_; }
  const fs::path& ponto() const { return ponto_; }
  const fs::path& arquivo() const { return arquivo_; }

  // Waits until the loop device has no request in flight.
  void EsperaOcioso() const {
    const fs::path contador =
        fs::path("/sys/block") / fs::path(dispositivo_).filename() / "inflight";
    int ociosas = 0;
    while (ociosas < 3) {
      std::ifstream f(contador);
      long leituras = -1, escritas = -1;
      f >> leituras >> escritas;
      ociosas = (leituras == 0 && escritas == 0) ? ociosas + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  fs::path arquivo_, ponto_;
  std::string dispositivo_, motivo_;
  bool montada_ = false;
};

// A copy of the image as the power cut left it, repaired and mounted.
class Corte {
 public:
  Corte(const fs::path& copia, const fs::path& ponto) : ponto_(ponto) {
    fs::create_directories(ponto_);
    auto r = Roda({"e2fsck", "-fy", copia.string()});
    // 0: clean, 1: errors corrected (the journal replayed counts).
    reparo_ = r.status;
    r = Roda({"mount", "-o", "loop", copia.string(), ponto_.string()});
    montada_ = r.status == 0;
    erro_ = r.erros;
  }
  ~Corte() {
    if (montada_) Roda({"umount", ponto_.string()});
  }
  Corte(const Corte&) = delete;
  Corte& operator=(const Corte&) = delete;

  bool montada() const { return montada_; }
  int reparo() const { return reparo_; }
  const std::string& erro() const { return erro_; }

 private:
  fs::path ponto_;
  int reparo_ = -1;
  bool montada_ = false;
  std::string erro_;
};

// Whether every thread of every process of the group `grupo` is stopped
// (or gone).
bool GrupoParado(pid_t grupo) {
  for (const auto& processo : fs::directory_iterator("/proc")) {
    const std::string nome = processo.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    for (const auto& tarefa : fs::directory_iterator(processo.path() / "task", ec)) {
      std::string texto;
      try {
        std::ifstream f(tarefa.path() / "stat");
        texto.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      } catch (const std::ios_base::failure&) {
        // Any process on the machine may end while its stat is read (the
        // read fails with ESRCH): it is gone, and so not running.
        continue;
      }
      const size_t fim = texto.rfind(')');
      if (fim == std::string::npos) continue;
      std::istringstream campos(texto.substr(fim + 2));
      char estado = '?';
      long pai = 0, grupoDela = 0;
      campos >> estado >> pai >> grupoDela;
      if (grupoDela == grupo && estado != 'T' && estado != 't' && estado != 'Z' && estado != 'X')
        return false;
    }
  }
  return true;
}

std::string Shell(const fs::path& banco, const std::string& comandos) {
  auto r = ExecutaProcesso(
      {"sqlcipher", "-batch", "-noheader", "-list", banco.string()}, {}, {},
      "PRAGMA key = '" + std::string(EscolaDeTeste::kSenha) + "';\n" + comandos + ";\n");
  return r.saida + r.erros;
}

// The bytes of the n-th new file: sizes from a few bytes to 192 KiB, each
// file its own.
std::string Novo(int n) {
  std::string s = "novo " + std::to_string(n) + "\n";
  const size_t tamanho = static_cast<size_t>(n % 7) * 32 * 1024 + static_cast<size_t>(n) * 13;
  while (s.size() < tamanho) s += static_cast<char>('a' + (s.size() * 7 + n) % 26);
  return s;
}

struct Momento {
  const char* nome;
  const char* texto;  // what the run has printed when the copy is taken
  bool copiaFeita;    // the web files' copy has returned by then
};

TEST(CorteDeEnergia, CopiasDaImagemEmVariosMomentosNaoPerdemNada) {
  PastaTemporaria trabalho;
  Imagem imagem(trabalho.caminho(), "512M");
  if (!imagem.pronta()) GTEST_SKIP() << imagem.motivo();

  // The school is made inside the image: its temporary folder goes there.
  const char* tmpAntes = std::getenv("TMPDIR");
  const std::string tmpAnterior = tmpAntes ? tmpAntes : "";
  ::setenv("TMPDIR", imagem.ponto().c_str(), 1);
  std::optional<EscolaDeTeste> escola;
  escola.emplace();
  std::optional<PastaTemporaria> saidas;
  saidas.emplace();
  if (tmpAntes)
    ::setenv("TMPDIR", tmpAnterior.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  const fs::path pacote = escola->MontaPacote(
      "temp_atualiza_tavo",
      {{"2005.2.txt",
        "CREATE TABLE AVE_AVISO (codigo integer primary key, titulo varchar(80))\r\nGO\r\n"},
       {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'Reuniao de pais')\r\nGO\r\n"}},
      kControleDuasVersoes);
  // 400 files, the first 150 of them installed already in an older form.
  constexpr int kArquivos = 400;
  std::map<std::string, std::string> novos, velhos;
  for (int n = 0; n < kArquivos; ++n) {
    const std::string nome = "pagina" + std::to_string(n) + ".asp";
    const std::string rel = "tavo/paginas" + std::to_string(n % 8) + "/" + nome;
    EscreveArquivo(
        pacote / "Arquivos_Atualizados" / "Tavo" / ("Paginas" + std::to_string(n % 8)) / nome,
        novos[rel] = Novo(n));
    if (n < 150)
      EscreveArquivo(escola->raizWeb() / rel, velhos[rel] = "velho " + std::to_string(n));
  }
  // The school as it stood before the update is on disk.
  ::sync();

  const std::vector<Momento> momentos = {
      {"durante-a-copia", "Copiando o arquivo", false},
      {"no-banco", "Aguarde! Atualizando o banco de dados...", true},
      {"depois-do-sucesso", "Atualização Finalizada com sucesso!", true},
  };
  const std::map<std::string, std::string> ambiente = {
      {"ATUALIZATAVO_CONFIG", escola->ArquivoDeConfiguracao()},
      {"DISPLAY", ""},
      {kVariavelAgora, "2007-12-06 10:00:00"}};
  ProcessoEmCurso programa({(pacote / "AtualizaTavo").string(), "--sem-janela"}, ambiente,
                           saidas->caminho());
  std::vector<fs::path> copias;
  for (const Momento& m : momentos) {
    ASSERT_TRUE(programa.EsperaAte([&] {
      return (programa.Saida() + programa.Erros()).find(m.texto) != std::string::npos;
    })) << m.nome
        << "\n"
        << programa.Saida() << programa.Erros();
    // The run stops where it is, and the disk finishes what it was sent.
    ASSERT_EQ(::kill(-programa.pid(), SIGSTOP), 0);
    ASSERT_TRUE(Aguarda([&] { return GrupoParado(programa.pid()); }, std::chrono::seconds(60)));
    imagem.EsperaOcioso();
    const fs::path copia = trabalho / (std::string(m.nome) + ".img");
    auto r = Roda(
        {"cp", "--reflink=never", "--sparse=always", imagem.arquivo().string(), copia.string()});
    ::kill(-programa.pid(), SIGCONT);
    ASSERT_EQ(r.status, 0) << r.erros;
    copias.push_back(copia);
  }
  EXPECT_EQ(programa.Espera(), 0) << programa.Saida() << programa.Erros();

  const fs::path raizNaImagem = fs::relative(escola->unidadeC(), imagem.ponto());
  for (size_t i = 0; i < momentos.size(); ++i) {
    SCOPED_TRACE(momentos[i].nome);
    const fs::path ponto = trabalho / (std::string(momentos[i].nome) + ".mnt");
    Corte corte(copias[i], ponto);
    ASSERT_TRUE(corte.montada()) << corte.erro();
    EXPECT_LE(corte.reparo(), 1) << "e2fsck repaired more than the journal";
    const fs::path web = ponto / raizNaImagem / "inetpub" / "wwwroot";
    int novas = 0;
    for (const auto& [rel, novo] : novos) {
      const fs::path alvo = web / rel;
      std::error_code ec;
      if (!fs::exists(alvo, ec)) {
        EXPECT_FALSE(velhos.count(rel)) << rel << ": an installed file vanished";
        EXPECT_FALSE(momentos[i].copiaFeita) << rel << " missing after the copy returned";
        continue;
      }
      const std::string agora = LeArquivo(alvo);
      if (agora == novo) {
        ++novas;
        continue;
      }
      EXPECT_FALSE(momentos[i].copiaFeita) << rel << " is not new after the copy returned";
      auto velho = velhos.find(rel);
      EXPECT_TRUE(velho != velhos.end() && agora == velho->second)
          << rel << ": " << agora.size() << " bytes, neither old nor new";
    }
    if (momentos[i].copiaFeita) {
      EXPECT_EQ(novas, kArquivos);
    }

    // Once the copy has returned, no temporary of it stays. (Before, they
    // are hidden and the next copy into the folder removes them.)
    if (momentos[i].copiaFeita) {
      for (const auto& e : fs::recursive_directory_iterator(web / "tavo"))
        EXPECT_NE(e.path().filename().string().rfind(".~tavo-", 0), 0u) << e.path();
    }

    // The database: sound, its version matching what its scripts did.
    const fs::path banco = web / "tavo" / "bd" / "QUEL_DAT.mdb";
    EXPECT_EQ(Shell(banco, "PRAGMA integrity_check"), "ok\n");
    const std::string versao = Shell(banco, "select versao from versao_tavo");
    const std::string tabela =
        Shell(banco, "select count(*) from sqlite_master where name = 'AVE_AVISO'");
    if (versao == "2005.1.x\n") {
      EXPECT_EQ(tabela, "0\n");
    } else if (versao == "2005.2.x\n") {
      EXPECT_EQ(tabela, "1\n");
      EXPECT_EQ(Shell(banco, "select count(*) from AVE_AVISO"), "0\n");
    } else {
      EXPECT_EQ(versao, "2005.3.x\n");
      EXPECT_EQ(Shell(banco, "select titulo from AVE_AVISO"), "Reuniao de pais\n");
    }
    if (std::string(momentos[i].nome) == "depois-do-sucesso") {
      EXPECT_EQ(versao, "2005.3.x\n");
    }
  }
  // Nothing of the image's school is used after this point.
  saidas.reset();
  escola.reset();
}

}  // namespace
}  // namespace tavo::teste
