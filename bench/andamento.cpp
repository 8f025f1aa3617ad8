// What telling an amount costs, per call, against telling it to the
// display that shows nothing: the unattended line to a file and to a
// pseudo-terminal (drained by a thread, as a terminal reads), and the
// backup's poll of the bytes this process has read.
//
//   andamento_bench CHAMADAS
//
// Prints one line per display: its name and nanoseconds per call (the
// median of 5 passes of CHAMADAS calls each).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "app/linha_andamento.h"
#include "nucleo/andamento.h"
#include "platform/leituras_do_processo.h"

namespace {

using Relogio = std::chrono::steady_clock;

double NanosPorChamada(long chamadas, const std::function<void(long)>& chamada) {
  std::vector<double> passadas;
  for (int p = 0; p < 5; ++p) {
    const auto inicio = Relogio::now();
    for (long i = 0; i < chamadas; ++i) chamada(i);
    const std::chrono::duration<double, std::nano> d = Relogio::now() - inicio;
    passadas.push_back(d.count() / static_cast<double>(chamadas));
  }
  std::sort(passadas.begin(), passadas.end());
  return passadas[2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s CHAMADAS\n", argv[0]);
    return 2;
  }
  const long chamadas = std::atol(argv[1]);
  const uint64_t total = static_cast<uint64_t>(chamadas);

  tavo::Andamento& nulo = tavo::AndamentoNulo();
  std::printf("nulo %.1f\n", NanosPorChamada(chamadas, [&](long i) {
                nulo.Arquivos(static_cast<uint64_t>(i), total);
              }));

  std::FILE* arquivo = std::fopen("/dev/null", "w");
  {
    tavo::LinhaDeAndamento linha(arquivo, false);
    std::printf("arquivo %.1f\n", NanosPorChamada(chamadas, [&](long i) {
                  linha.Arquivos(static_cast<uint64_t>(i), total);
                }));
  }
  std::fclose(arquivo);

  int mestre = -1, escravo = -1;
  if (::openpty(&mestre, &escravo, nullptr, nullptr, nullptr) != 0) return 1;
  std::atomic<bool> fim{false};
  std::thread leitor([&] {
    char bloco[4096];
    pollfd pfd{mestre, POLLIN, 0};
    while (!fim)
      if (::poll(&pfd, 1, 10) > 0) (void)::read(mestre, bloco, sizeof bloco);
  });
  std::FILE* terminal = ::fdopen(escravo, "w");
  {
    tavo::LinhaDeAndamento linha(terminal);
    std::printf("terminal %.1f\n", NanosPorChamada(chamadas, [&](long i) {
                  linha.Arquivos(static_cast<uint64_t>(i), total);
                }));
  }
  std::fclose(terminal);
  fim = true;
  leitor.join();
  ::close(mestre);

  std::printf("leitura_do_processo %.1f\n", NanosPorChamada(std::max(1L, chamadas / 100), [](long) {
                (void)tavo::BytesLidosPeloProcesso();
              }));
  return 0;
}
