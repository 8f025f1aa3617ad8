// The restore on a real drive against what a school server does to it: the
// web application holding the database open (rollback and WAL modes), a
// restore killed at each of its stages, an archive that declares more than
// the disk holds. Each case checks the database and the files beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/relogio.h"
#include "tests/e2e/pacote_e2e.h"
#include "tests/falhas/processo_em_curso.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

std::map<std::string, std::string> ScriptsBons() {
  return {
      {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'Reuniao de pais')\r\nGO\r\n"},
  };
}

// Whether a process has a file of the folder open that has no name: the
// restore's database while it is being unpacked.
bool TemArquivoSemNome(pid_t pid, const fs::path& pasta) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ecLink;
    const std::string alvo = fs::read_symlink(e.path(), ecLink).string();
    if (alvo.rfind(pasta.string() + "/", 0) == 0 && Contem(alvo, "(deleted)")) return true;
  }
  return false;
}

// The sqlcipher shell with the database open, as the web application keeps
// it between requests: it has read a table and waits on its input.
class ProgramaComOBancoAberto {
 public:
  explicit ProgramaComOBancoAberto(const fs::path& banco) {
    int canal[2];
    if (pipe(canal) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(canal[0], 0);
      close(canal[0]);
      close(canal[1]);
      const int nulo = open("/dev/null", O_WRONLY);
      dup2(nulo, 1);
      execlp("sqlcipher", "sqlcipher", "-batch", banco.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(canal[0]);
    entrada_ = canal[1];
    const std::string comandos = "PRAGMA key = '" + std::string(EscolaDeTeste::kSenha) +
                                 "';\nselect count(*) from versao_tavo;\n";
    if (write(entrada_, comandos.data(), comandos.size()) != static_cast<ssize_t>(comandos.size()))
      throw std::runtime_error("write");
  }
  ~ProgramaComOBancoAberto() { Fecha(); }
  pid_t pid() const { return pid_; }
  // Its input closed, the shell closes the database and ends.
  void Fecha() {
    if (entrada_ >= 0) close(entrada_);
    entrada_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int entrada_ = -1;
};

class RestauracaoFalhas : public ::testing::Test {
 protected:
  std::unique_ptr<ProcessoEmCurso> IniciaRestauracao(const fs::path& pacote,
                                                     const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {(pacote / "AtualizaTavo").string(), "--restaurar"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<ProcessoEmCurso>(
        argv,
        std::map<std::string, std::string>{{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()},
                                           {"DISPLAY", ""},
                                           {kVariavelAgora, "2007-12-06 11:00:00"}},
        saidas.caminho());
  }

  // The files beside the database that neither it nor its lock are.
  std::vector<std::string> Sobras() {
    std::vector<std::string> sobras;
    for (const auto& e : fs::directory_iterator(escola.banco().parent_path())) {
      const std::string nome = e.path().filename().string();
      if (nome != "QUEL_DAT.mdb" && nome != "QUEL_DAT.mdb.lock" &&
          nome.rfind("QUEL_DAT.mdb.antes-restauracao-", 0) != 0)
        sobras.push_back(nome);
      else if (nome.rfind("QUEL_DAT.mdb.antes-restauracao-", 0) == 0 &&
               (Contem(nome, "-wal") || Contem(nome, "-shm")))
        sobras.push_back(nome);
    }
    return sobras;
  }

  void RefazBanco(int megabytes) {
    fs::remove(escola.banco());
    auto r = ExecutaProcesso(
        {TAVO_BANCO_DEMO, escola.banco().string(), "--tamanho-mb", std::to_string(megabytes)},
        {{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()}});
    ASSERT_EQ(r.status, 0) << r.erros;
  }

  PastaTemporaria saidas;
  EscolaDeTeste escola;
};

// The web application has the database open, idle: in rollback mode it
// holds no lock, in WAL mode its -wal and -shm are there. Either way the
// restore refuses, naming it, and changes nothing; once it has closed, the
// restore goes through and leaves no -wal or -shm of its own, the restored
// archive's database being in WAL mode or not.
TEST_F(RestauracaoFalhas, RecusadaEnquantoOutroProcessoTemOBancoAberto) {
  for (const bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback");
    EscolaDeTeste e;
    if (wal) {
      ASSERT_EQ(e.Sql("PRAGMA journal_mode=WAL"), std::vector<std::string>{"wal"});
    }
    const fs::path pacote = e.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
    const std::string bancoAntes = LeArquivo(e.banco());
    ASSERT_EQ(e.Executa(pacote).status, 0);
    const std::string bancoDepois = LeArquivo(e.banco());

    auto aberto = std::make_unique<ProgramaComOBancoAberto>(e.banco());
    ASSERT_TRUE(Aguarda(
        [&] {
          std::error_code ec;
          for (const auto& f :
               fs::directory_iterator("/proc/" + std::to_string(aberto->pid()) + "/fd", ec)) {
            std::error_code ecLink;
            if (fs::read_symlink(f.path(), ecLink) == e.banco()) return true;
          }
          return false;
        },
        std::chrono::seconds(30)));
    if (wal) {
      ASSERT_TRUE(Aguarda([&] { return fs::exists(e.banco().string() + "-shm"); },
                          std::chrono::seconds(30)));
    }
    auto r = e.ExecutaCom(pacote, {"--restaurar"});
    EXPECT_EQ(r.status, 2) << r.saida;
    EXPECT_TRUE(Contem(r.erros, "o banco está aberto por outro(s) processo(s): " +
                                    std::to_string(aberto->pid()) + " (sqlcipher)"))
        << r.erros;
    EXPECT_TRUE(r.erros.ends_with(" O banco atual não foi mudado.\n")) << r.erros;
    EXPECT_TRUE(LeArquivo(e.banco()) == bancoDepois);

    aberto->Fecha();
    r = e.ExecutaCom(pacote, {"--restaurar"});
    EXPECT_EQ(r.status, 0) << r.erros;
    EXPECT_TRUE(LeArquivo(e.banco()) == bancoAntes);
    std::vector<std::string> sobras;
    for (const auto& f : fs::directory_iterator(e.banco().parent_path())) {
      const std::string nome = f.path().filename().string();
      if (Contem(nome, "restauracao-") && !Contem(nome, "antes-restauracao-"))
        sobras.push_back(nome);
      if (nome.ends_with("-wal") || nome.ends_with("-shm")) sobras.push_back(nome);
    }
    EXPECT_EQ(sobras, std::vector<std::string>{});
    EXPECT_EQ(e.Sql("PRAGMA quick_check; select versao from versao_tavo"),
              std::vector<std::string>{"2005.1.x"});
  }
}

// kill -9 of a restore at each of its stages: the database is always the
// one before or the one restored, whole; a kill while the file is unpacked
// leaves nothing beside it, and what a later kill leaves is removed by the
// next restore, which finishes.
TEST_F(RestauracaoFalhas, MortaEmCadaEtapaNaoDeixaSobrasNemBancoPelaMetade) {
  RefazBanco(40);
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const std::string bancoAntes = LeArquivo(escola.banco());
  ASSERT_EQ(escola.Executa(pacote).status, 0);
  const std::string bancoDepois = LeArquivo(escola.banco());
  const uint64_t tamanho = bancoAntes.size();
  const fs::path pastaBanco = escola.banco().parent_path();

  auto tamanhoSemNome = [&](pid_t pid) -> uint64_t {
    std::error_code ec;
    for (const auto& f : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      std::error_code ecLink;
      const std::string alvo = fs::read_symlink(f.path(), ecLink).string();
      if (alvo.rfind(pastaBanco.string() + "/", 0) == 0 && Contem(alvo, "(deleted)")) {
        struct stat st {};
        if (stat(f.path().c_str(), &st) == 0) return static_cast<uint64_t>(st.st_size);
      }
    }
    return 0;
  };
  auto existeComPrefixo = [&](const std::string& prefixo) {
    for (const auto& f : fs::directory_iterator(pastaBanco))
      if (f.path().filename().string().rfind(prefixo, 0) == 0) return true;
    return false;
  };
  struct Etapa {
    const char* nome;
    std::function<bool(pid_t)> chegou;
    bool semSobras;  // nothing may be left beside the database at once
  };
  std::vector<Etapa> etapas = {
      {"escolhida a cópia",
       [&](pid_t) { return Contem(escola.Diario(), "restauração: cópia escolhida"); }, true},
  };
  for (int decimos : {0, 2, 5, 8}) {
    etapas.push_back({"desempacotando",
                      [&, decimos](pid_t pid) {
                        return TemArquivoSemNome(pid, pastaBanco) &&
                               tamanhoSemNome(pid) >= tamanho * decimos / 10;
                      },
                      true});
  }
  etapas.push_back({"conferindo o banco",
                    [&](pid_t) { return existeComPrefixo("QUEL_DAT.mdb.restauracao-"); }, false});
  etapas.push_back({"banco anterior ao lado",
                    [&](pid_t) { return existeComPrefixo("QUEL_DAT.mdb.antes-restauracao-"); },
                    false});

  for (const Etapa& etapa : etapas) {
    SCOPED_TRACE(etapa.nome);
    // Each stage starts from the updated database, with nothing aside.
    for (const auto& f : fs::directory_iterator(pastaBanco))
      if (f.path().filename().string().rfind("QUEL_DAT.mdb.", 0) == 0 &&
          f.path().extension() != ".lock")
        fs::remove(f.path());
    EscreveArquivo(escola.banco(), bancoDepois);

    auto restauracao = IniciaRestauracao(pacote);
    const bool chegou = restauracao->EsperaAte([&] { return etapa.chegou(restauracao->pid()); });
    std::fprintf(stderr, "etapa %s: %s\n", etapa.nome, chegou ? "alcançada" : "não alcançada");
    restauracao->MataSoOPrograma();
    restauracao->Espera();
    const std::string banco = LeArquivo(escola.banco());
    EXPECT_TRUE(banco == bancoAntes || banco == bancoDepois) << "the database whole";
    EXPECT_EQ(escola.Sql("PRAGMA quick_check").size(), 0u) << "quick_check ok";
    if (chegou && etapa.semSobras) {
      EXPECT_EQ(Sobras(), std::vector<std::string>{});
    }

    auto r = escola.ExecutaCom(pacote, {"--restaurar", "DADOS_2005.1.x_06122007.zip"});
    EXPECT_EQ(r.status, 0) << r.erros;
    EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes);
    EXPECT_EQ(Sobras(), std::vector<std::string>{}) << "the next restore leaves nothing";
  }
}

// kill -9 of an update in the middle of its copy: the web files it had
// replaced so far are kept as links named in the index (the zip never
// finished), and the restore puts back the database and every web file
// from them, the files the copy had created removed.
TEST_F(RestauracaoFalhas, UpdateMortaNaCopiaVoltaInteiraPelosLinks) {
  const int arquivos = 2000;
  const fs::path paginas = escola.raizWeb() / "tavo" / "paginas";
  fs::create_directories(paginas);
  for (int i = 0; i < arquivos; ++i)
    EscreveArquivo(paginas / ("p" + std::to_string(i) + ".asp"),
                   "antiga " + std::to_string(i) + std::string(2000, 'a'));
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  for (int i = 0; i < arquivos; ++i)
    EscreveArquivo(
        pacote / "Arquivos_Atualizados" / "Tavo" / "Paginas" / ("p" + std::to_string(i) + ".asp"),
        "nova " + std::to_string(i) + std::string(2000, 'n'));
  const std::string bancoAntes = LeArquivo(escola.banco());
  const auto webAntes = ConteudoDaArvore(paginas);
  const std::string indexAntes = LeArquivo(escola.raizWeb() / "tavo" / "index.asp");

  ProcessoEmCurso update({(pacote / "AtualizaTavo").string(), "--sem-janela"},
                         {{"ATUALIZATAVO_CONFIG", escola.ArquivoDeConfiguracao()},
                          {"DISPLAY", ""},
                          {kVariavelAgora, "2007-12-06 10:00:00"}},
                         saidas.caminho());
  const fs::path indice = escola.pastaBackup() / "copias.txt";
  const bool noMeio = update.EsperaAte([&] {
    if (!fs::exists(indice) || !Contem(LeArquivo(indice), "guardados=WEB_")) return false;
    int novas = 0;
    for (int i = 0; i < arquivos && novas == 0; i += 97)
      novas += LeArquivo(paginas / ("p" + std::to_string(i) + ".asp")).rfind("nova", 0) == 0;
    return novas > 0;
  });
  update.MataSoOPrograma();
  update.Espera();
  ASSERT_TRUE(noMeio) << "the copy ended before it could be killed: " << update.Erros();
  ASSERT_NE(ConteudoDaArvore(paginas), webAntes) << "the copy had begun";

  auto r = escola.ExecutaCom(pacote, {"--restaurar"}, "2007-12-06 11:00:00");
  EXPECT_EQ(r.status, 0) << r.erros;
  EXPECT_TRUE(Contem(r.saida, "Arquivos web: ")) << r.saida;
  EXPECT_TRUE(LeArquivo(escola.banco()) == bancoAntes);
  EXPECT_TRUE(ConteudoDaArvore(paginas) == webAntes) << "every page as before";
  EXPECT_EQ(LeArquivo(escola.raizWeb() / "tavo" / "index.asp"), indexAntes);
  EXPECT_FALSE(fs::exists(escola.raizWeb() / "tavo" / "imagens" / "Logo.GIF"));
  EXPECT_FALSE(fs::exists(escola.raizWeb() / "tavo" / "vazia"));
}

// An archive of 1 MiB whose one entry declares 1 GiB, restored onto a file
// system of 128 MiB: refused before a byte is written, the free space and
// the database as they were.
TEST_F(RestauracaoFalhas, ArquivoQueDeclaraMaisQueODiscoERecusadoAntesDeGravar) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const fs::path pacote = escola.MontaPacote("pacote", ScriptsBons(), kControleDuasVersoes);
  const fs::path pastaBanco = escola.banco().parent_path();
  const std::string banco = LeArquivo(escola.banco());
  fs::remove(escola.banco());
  if (mount("tavo-teste", pastaBanco.c_str(), "tmpfs", 0, "size=128m") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  struct Desmonta {
    fs::path pasta;
    ~Desmonta() { umount2(pasta.c_str(), MNT_DETACH); }
  } desmonta{pastaBanco};
  EscreveArquivo(escola.banco(), banco);

  // The bomb: a real deflated stream of 1 GiB of zeros.
  const fs::path bomba = saidas / "bomba";
  fs::create_directories(bomba);
  {
    std::ofstream grande(bomba / "QUEL_DAT.mdb", std::ios::binary);
    grande.seekp((std::streamoff{1} << 30) - 1);
    grande.put('\0');
  }
  auto z = ExecutaProcesso(
      {"zip", "-q", "-j", (bomba / "DADOS_bomba.zip").string(), (bomba / "QUEL_DAT.mdb").string()});
  ASSERT_EQ(z.status, 0) << z.erros;
  fs::remove(bomba / "QUEL_DAT.mdb");
  ASSERT_LT(fs::file_size(bomba / "DADOS_bomba.zip"), uint64_t{2} << 20);

  struct statvfs antes {};
  ASSERT_EQ(statvfs(pastaBanco.c_str(), &antes), 0);
  auto r = escola.ExecutaCom(pacote, {"--restaurar", (bomba / "DADOS_bomba.zip").string()});
  struct statvfs depois {};
  ASSERT_EQ(statvfs(pastaBanco.c_str(), &depois), 0);
  EXPECT_EQ(r.status, 2) << r.saida;
  EXPECT_TRUE(Contem(r.erros, "não há espaço para restaurar DADOS_bomba.zip")) << r.erros;
  EXPECT_TRUE(Contem(r.erros, "o banco guardado tem 1,0 GiB")) << r.erros;
  EXPECT_EQ(depois.f_bfree, antes.f_bfree) << "not a block written";
  EXPECT_TRUE(LeArquivo(escola.banco()) == banco);
  EXPECT_EQ(Sobras(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavo::teste
