/*
 * Checks the update lock between processes and within one, on real files in a temporary folder. A
 * forked child runs flock(1) on the lock file, so the first test sees a foreign holder, kills it
 * and then takes the lock itself. The other tests cover the lock's lifetime across a move and the
 * failure when the folder is missing.
 */
#include "platform/trava_atualizacao.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/falha.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

using teste::PastaTemporaria;

// Another process, flock(1), holding the lock file until it is killed.
class OutroProcessoComATrava {
 public:
  // Polls for about 30 s at most (3000 waits of 10 ms) and returns without an error even if the
  // child never got the lock, so the caller must assert Ocupada itself.
  explicit OutroProcessoComATrava(const std::filesystem::path& trava) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // --no-fork: the lock is held by this very process, so killing it frees
      // the lock once it has been reaped.
      ::execlp("flock", "flock", "--no-fork", "--exclusive", trava.c_str(), "sleep", "60",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until flock(1) holds it, the lock looks free.
    for (int i = 0; i < 3000 && !TravaAtualizacao::Ocupada(banco(trava)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~OutroProcessoComATrava() { Mata(); }

  // The destructor runs this again after an explicit call; resetting pid_ to -1 makes that a
  // no-op. The guard also covers a failed fork, since kill with -1 would signal every process it
  // is allowed to.
  void Mata() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Ocupada takes the database path, so the 5 characters of the suffix are cut:
  // "QUEL_DAT.mdb.lock" gives "QUEL_DAT.mdb".
  static std::filesystem::path banco(const std::filesystem::path& trava) {
    std::string s = trava.string();
    return s.substr(0, s.size() - std::string(".lock").size());
  }
  pid_t pid_ = -1;
};

TEST(TravaAtualizacaoFalhas, OutroProcessoSeguraATravaAteMorrer) {
  PastaTemporaria pasta;
  const auto banco = pasta / "QUEL_DAT.mdb";
  teste::EscreveArquivo(banco, "dados");
  const auto trava = TravaAtualizacao::ArquivoDaTrava(banco);
  EXPECT_EQ(trava, pasta / "QUEL_DAT.mdb.lock");

  EXPECT_FALSE(TravaAtualizacao::Ocupada(banco));
  EXPECT_FALSE(std::filesystem::exists(trava)) << "checking must create nothing";

  teste::EscreveArquivo(trava, "");
  OutroProcessoComATrava outro(trava);
  ASSERT_TRUE(TravaAtualizacao::Ocupada(banco));
  EXPECT_FALSE(TravaAtualizacao::Tenta(banco).has_value());

  // kill -9 of the holder frees the lock; nothing else is needed.
  outro.Mata();
  auto minha = TravaAtualizacao::Tenta(banco);
  ASSERT_TRUE(minha.has_value());
  EXPECT_TRUE(TravaAtualizacao::Ocupada(banco)) << "seen from another descriptor";
  EXPECT_EQ(teste::LeArquivo(banco), "dados");
}

TEST(TravaAtualizacaoFalhas, ATravaVoltaQuandoOObjetoAcaba) {
  PastaTemporaria pasta;
  const auto banco = pasta / "QUEL_DAT.mdb";
  {
    auto primeira = TravaAtualizacao::Tenta(banco);
    ASSERT_TRUE(primeira.has_value());
    EXPECT_FALSE(TravaAtualizacao::Tenta(banco).has_value()) << "a second holder in-process";
    // The lock must follow the move and be free only once both objects are destroyed at the end of
    // this block.
    TravaAtualizacao movida = std::move(*primeira);
    EXPECT_TRUE(TravaAtualizacao::Ocupada(banco));
  }
  EXPECT_FALSE(TravaAtualizacao::Ocupada(banco));
  EXPECT_TRUE(TravaAtualizacao::Tenta(banco).has_value());
}

TEST(TravaAtualizacaoFalhas, PastaQueNaoExisteFalhaComONomeDaTrava) {
  PastaTemporaria pasta;
  const auto banco = pasta / "nao_ha" / "QUEL_DAT.mdb";
  try {
    (void)TravaAtualizacao::Tenta(banco);
    ADD_FAILURE() << "no failure";
  } catch (const Falha& falha) {
    EXPECT_NE(falha.descricao().find("QUEL_DAT.mdb.lock"), std::string::npos) << falha.descricao();
  }
}

}  // namespace
}  // namespace tavo
