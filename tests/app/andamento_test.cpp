// How far the long work has come: the amounts' texts, the unattended
// mode's line on a terminal and on a file, the long call run on a thread of
// its own, and the count of pending versions.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/espera_em_fundo.h"
#include "app/linha_andamento.h"
#include "app/texto_andamento.h"
#include "dbupdate/atualiza_banco.h"
#include "platform/falha.h"
#include "platform/leituras_do_processo.h"
#include "tests/support/janela_de_teste.h"

namespace tavo {
namespace {

using Relogio = std::chrono::steady_clock;

TEST(TextoDoAndamento, CadaMedidaComOTotalOuSemEle) {
  struct Caso {
    MedidaAndamento medida;
    uint64_t feitos, total;
    const char* texto;
    int milesimos;
  };
  constexpr uint64_t MiB = uint64_t{1} << 20;
  const Caso casos[] = {
      {MedidaAndamento::Bytes, 74 * MiB, 200 * MiB, "74,0 MiB de 200,0 MiB (37 %)", 370},
      {MedidaAndamento::Bytes, 0, 3 * (MiB << 10), "0,0 GiB de 3,0 GiB (0 %)", 0},
      {MedidaAndamento::Bytes, 512, 2048, "0,5 KiB de 2,0 KiB (25 %)", 250},
      // Never past the end, however much was told.
      {MedidaAndamento::Bytes, 300 * MiB, 200 * MiB, "200,0 MiB de 200,0 MiB (100 %)", 1000},
      {MedidaAndamento::Bytes, 5 * MiB, 0, "5,0 MiB", -1},
      {MedidaAndamento::Arquivos, 1234, 20000, "1234 de 20000 arquivo(s) (6 %)", 61},
      {MedidaAndamento::Arquivos, 20000, 20000, "20000 de 20000 arquivo(s) (100 %)", 1000},
      {MedidaAndamento::Arquivos, 17, 0, "17 arquivo(s) copiado(s)", -1},
      // The version told is the one running: none done at the first.
      {MedidaAndamento::Versoes, 1, 3, "versão 1 de 3", 0},
      {MedidaAndamento::Versoes, 3, 3, "versão 3 de 3", 666},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(TextoDoAndamento(c.medida, c.feitos, c.total), c.texto);
    EXPECT_EQ(MilesimosDoAndamento(c.medida, c.feitos, c.total), c.milesimos);
  }
}

// What a terminal shows once it has taken `bytes`: "\r" goes back to the
// line's start, "\033[K" clears the rest of the line, "\n" starts the next.
// Every line, the one the cursor stands on last.
std::vector<std::string> TelaDoTerminal(const std::string& bytes) {
  std::vector<std::string> linhas{""};
  size_t coluna = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string& linha = linhas.back();
    if (bytes.compare(i, 3, "\033[K") == 0) {
      linha.resize(coluna);
      i += 2;
    } else if (bytes[i] == '\r') {
      coluna = 0;
    } else if (bytes[i] == '\n') {
      linhas.emplace_back();
      coluna = 0;
    } else {
      if (coluna < linha.size())
        linha[coluna] = bytes[i];
      else
        linha += bytes[i];
      ++coluna;
    }
  }
  return linhas;
}

// Everything the other end of a pseudo-terminal has received so far.
std::string LeDoMestre(int mestre) {
  std::string lido;
  char bloco[4096];
  pollfd pfd{mestre, POLLIN, 0};
  while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    const ssize_t n = ::read(mestre, bloco, sizeof bloco);
    if (n <= 0) break;
    lido.append(bloco, static_cast<size_t>(n));
  }
  return lido;
}

TEST(LinhaDeAndamento, NoTerminalReescreveNoLugarEDeixaSoAsLinhasInteiras) {
  int mestre = -1, escravo = -1;
  ASSERT_EQ(::openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
  // Bytes as written: no line-end translation on the way.
  termios modo{};
  ASSERT_EQ(::tcgetattr(escravo, &modo), 0);
  ::cfmakeraw(&modo);
  ASSERT_EQ(::tcsetattr(escravo, TCSANOW, &modo), 0);
  std::FILE* saida = ::fdopen(escravo, "w");
  ASSERT_NE(saida, nullptr);

  std::string recebido;
  int amostras = 0;
  Relogio::duration decorrido{};
  {
    LinhaDeAndamento linha(saida);  // asks the stream itself
    linha.EscreveLinha("Aguarde! Criando cópia de segurança...");
    // As often as a copy tells its files, for three intervals or more
    // after the first, and once more after that.
    const auto comeco = Relogio::now();
    uint64_t i = 1;
    linha.Arquivos(i, 1u << 30);
    const auto inicio = Relogio::now();
    while (Relogio::now() - inicio < 3 * LinhaDeAndamento::kIntervaloTerminal) {
      linha.Arquivos(++i, 1u << 30);
      if (i % 64 == 0) recebido += LeDoMestre(mestre);
    }
    linha.Arquivos(++i, 1u << 30);
    decorrido = Relogio::now() - comeco;
    linha.EscreveLinha("Copiando o arquivo tavo\\index.asp...");
    // The amount stands again on the next line once its interval is over.
    const auto depois = Relogio::now();
    while (Relogio::now() - depois < LinhaDeAndamento::kIntervaloTerminal) {
    }
    linha.Bytes(512, 2048);
    recebido += LeDoMestre(mestre);
    const std::vector<std::string> durante = TelaDoTerminal(recebido);
    ASSERT_EQ(durante.size(), 3u);
    EXPECT_EQ(durante[2], "  0,5 KiB de 2,0 KiB (25 %)");
    linha.Termina();
  }
  std::fflush(saida);
  recebido += LeDoMestre(mestre);
  std::fclose(saida);
  ::close(mestre);

  // On the screen: the whole lines alone, the amount cleared at the end.
  EXPECT_EQ(TelaDoTerminal(recebido),
            (std::vector<std::string>{"Aguarde! Criando cópia de segurança...",
                                      "Copiando o arquivo tavo\\index.asp...", ""}));
  // The amount was rewritten in place, on its own line, at a bounded pace.
  const std::string entre = recebido.substr(0, recebido.find("Copiando o arquivo"));
  for (size_t p = 0; (p = entre.find("\r\033[K  ", p)) != std::string::npos; p += 5) ++amostras;
  const auto intervalos = decorrido / LinhaDeAndamento::kIntervaloTerminal;
  EXPECT_GE(amostras, 2) << entre;
  EXPECT_LE(amostras, intervalos + 1) << entre;
  EXPECT_EQ(std::count(entre.begin(), entre.end(), '\n'), 1) << "só a primeira linha inteira";
  EXPECT_NE(entre.find(" de 1073741824 arquivo(s) ("), std::string::npos) << entre;
}

TEST(LinhaDeAndamento, ForaDoTerminalNoMaximoUmaLinhaPorSegundo) {
  // A short work and one of a few seconds, told as often as the loop goes.
  for (const auto duracao : {std::chrono::milliseconds(0), std::chrono::milliseconds(2600)}) {
    SCOPED_TRACE(duracao.count());
    std::FILE* arquivo = std::tmpfile();
    ASSERT_NE(arquivo, nullptr);
    Relogio::duration decorrido{};
    {
      LinhaDeAndamento linha(arquivo);  // a file is no terminal
      linha.EscreveLinha("Aguarde! Criando cópia de segurança...");
      const auto comeco = Relogio::now();
      uint64_t i = 1;
      linha.Bytes(i, uint64_t{1} << 40);
      const auto inicio = Relogio::now();
      while (Relogio::now() - inicio < duracao) linha.Bytes(++i, uint64_t{1} << 40);
      linha.Bytes(++i, uint64_t{1} << 40);
      decorrido = Relogio::now() - comeco;
      linha.EscreveLinha("Aguarde! Atualizando o banco de dados...");
      linha.Termina();
    }
    std::rewind(arquivo);
    std::vector<std::string> linhas;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, arquivo)) linhas.emplace_back(buffer);
    std::fclose(arquivo);

    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas.front(), "Aguarde! Criando cópia de segurança...\n");
    EXPECT_EQ(linhas.back(), "Aguarde! Atualizando o banco de dados...\n");
    const size_t quantias = linhas.size() - 2;
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(decorrido).count();
    // Nothing in the first second, then at most one a second.
    EXPECT_LE(quantias, static_cast<size_t>(segundos));
    if (segundos >= 1) {
      EXPECT_GE(quantias, 1u);
    }
    for (size_t k = 1; k + 1 < linhas.size(); ++k) {
      EXPECT_EQ(linhas[k].rfind("  ", 0), 0u) << linhas[k];
      EXPECT_NE(linhas[k].find(" de 1024,0 GiB ("), std::string::npos) << linhas[k];
    }
  }
}

TEST(EsperaEmFundo, ATarefaCorreEmOutraLinhaEnquantoEstaCedeAteOFim) {
  teste::JanelaDeTeste janela;
  std::atomic<bool> liberada{false};
  std::thread::id daTarefa;
  int voltas = 0;
  // The task waits until this thread has yielded a few times: it ends only
  // because the waiting side kept yielding.
  janela.aoCeder = [&] {
    if (janela.cessoes == 5) liberada = true;
  };
  EsperaEmFundo(
      janela,
      [&] {
        daTarefa = std::this_thread::get_id();
        while (!liberada) std::this_thread::yield();
      },
      [&] { ++voltas; }, std::chrono::milliseconds(1));
  EXPECT_NE(daTarefa, std::this_thread::get_id());
  EXPECT_GE(janela.cessoes, 5);
  EXPECT_EQ(voltas, janela.cessoes);
}

TEST(EsperaEmFundo, OQueATarefaLancaChegaIgualAQuemEspera) {
  teste::JanelaDeTeste janela;
  // A failure of the program's model, with its number and description.
  try {
    EsperaEmFundo(janela, [] { Levanta(48, "Arquivo não encontrado: libazip32.so"); }, {});
    ADD_FAILURE() << "nada chegou";
  } catch (const Falha& falha) {
    EXPECT_EQ(falha.numero(), 48);
    EXPECT_EQ(falha.descricao(), "Arquivo não encontrado: libazip32.so");
  }
  // Anything else, as it was thrown.
  EXPECT_THROW(EsperaEmFundo(janela, [] { throw std::runtime_error("quebrou"); }, {}),
               std::runtime_error);
  // A yield that fails leaves only once the task has ended.
  std::atomic<bool> terminou{false};
  janela.aoCeder = [] { throw std::logic_error("a janela falhou"); };
  EXPECT_THROW(EsperaEmFundo(janela,
                             [&] {
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               terminou = true;
                             },
                             {}),
               std::logic_error);
  EXPECT_TRUE(terminou);
}

TEST(BytesLidosPeloProcesso, CresceComOQueEsteProcessoLe) {
  const auto antes = BytesLidosPeloProcesso();
  if (!antes) GTEST_SKIP() << "o núcleo não conta as leituras deste processo";
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char bloco[65536];
  size_t lidos = 0;
  for (ssize_t n; (n = ::read(fd, bloco, sizeof bloco)) > 0 && lidos < (1u << 20);)
    lidos += static_cast<size_t>(n);
  ::close(fd);
  const auto depois = BytesLidosPeloProcesso();
  ASSERT_TRUE(depois);
  EXPECT_GE(*depois - *antes, lidos);
}

TEST(VersoesPendentes, ContaAsQueOLacoAplicariaEmOrdem) {
  struct Caso {
    std::vector<std::string> versoes;  // the list, its empty last slot included
    size_t primeiro;
    int16_t instalada;
    uint64_t pendentes;
  };
  const Caso casos[] = {
      {{"2005.2", "2005.3", "2005.4", ""}, 0, 1, 3},
      {{"2005.1", "2005.2", "2005.3", ""}, 0, 2, 1},
      // Out of order: once 2005.4 is recorded, 2005.3 is not newer.
      {{"2005.2", "2005.4", "2005.3", "2005.5", ""}, 0, 1, 3},
      // A label that cannot be read ends the sequence there.
      {{"2005.2", "2005.x", "2005.4", ""}, 0, 1, 1},
      {{"2005.2", "2005.3", ""}, 1, 2, 1},
      {{""}, 0, 1, 0},
      {{"", ""}, 0, 1, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.versoes.size());
    EXPECT_EQ(VersoesPendentes(c.versoes, c.primeiro, c.instalada), c.pendentes);
  }
}

}  // namespace
}  // namespace tavo
