/*
 * Runs a program until it ends or a time limit passes, collecting its output streams and exit
 * status, and finds an X display number not in use. ExecutaProcesso forks, feeds the input, reads
 * both streams together until they close, then reaps the child. TelaQueNaoExiste tries numbers
 * upward against socket and lock files and the kernel's network tables.
 */
#include "tests/e2e/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tavo::teste {

ResultadoProcesso ExecutaProcesso(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& ambiente,
                                  const std::filesystem::path& pasta, const std::string& entrada,
                                  std::chrono::seconds limite) {
  int out[2], err[2], in[2];
  // The close-on-exec flag drops the original pipe ends at execvp, while the dup2 copies on 0 to 2
  // stay open. Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC))
    throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A relative argv[0] containing a slash is resolved from this folder. Failure here gives 127,
    // the same status as a failed execvp.
    if (!pasta.empty() && chdir(pasta.c_str()) != 0) _exit(127);
    for (const auto& [k, v] : ambiente) {
      if (v.empty())
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its write ends, or the reads below would never reach end of file.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  if (!entrada.empty()) {
    signal(SIGPIPE, SIG_IGN);
    ssize_t escrito = write(in[1], entrada.data(), entrada.size());
    (void)escrito;
  }
  close(in[1]);

  ResultadoProcesso r;
  const auto prazo = std::chrono::steady_clock::now() + limite;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* destinos[2] = {&r.saida, &r.erros};
  int abertos = 2;
  // The loop waits for both streams to close, not for the child to exit, so a grandchild that
  // keeps one open can hold it until the limit.
  while (abertos > 0) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        prazo - std::chrono::steady_clock::now());
    if (resta.count() <= 0) {
      r.estourouTempo = true;
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, static_cast<int>(resta.count()));
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t lido = read(fds[i].fd, buf, sizeof buf);
      if (lido > 0) {
        destinos[i]->append(buf, static_cast<size_t>(lido));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --abertos;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  waitpid(pid, &st, 0);
  // Death by a signal, including the SIGKILL above, gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

namespace {

// One of the kernel's /proc/net tables, line by line.
std::vector<std::string> TabelaDeRede(const char* nome) {
  std::ifstream arquivo(std::string("/proc/net/") + nome);
  std::vector<std::string> linhas;
  for (std::string linha; std::getline(arquivo, linha);) linhas.push_back(linha);
  return linhas;
}

// A TCP port in the listening state (0A) in /proc/net/tcp or tcp6: the
// local address, the second field, ends in ":PPPP" in hexadecimal.
bool PortaOuvida(int porta) {
  char fim[8];
  // Port 6099 becomes ":17D3"; the colon keeps the match to the whole port field.
  std::snprintf(fim, sizeof fim, ":%04X", porta);
  for (const char* tabela : {"tcp", "tcp6"}) {
    for (const std::string& linha : TabelaDeRede(tabela)) {
      std::istringstream campos(linha);
      std::string ordem, local, remoto, estado;
      campos >> ordem >> local >> remoto >> estado;
      if (estado == "0A" && local.ends_with(fim)) return true;
    }
  }
  return false;
}

// A Unix socket of that path bound now, in the file system or in the
// abstract namespace ("@path"): the last field of /proc/net/unix.
bool SoqueteLigado(const std::vector<std::string>& unix, const std::string& caminho) {
  // The leading space makes the whole last field match, not just the tail of a longer path.
  for (const std::string& linha : unix)
    if (linha.ends_with(" " + caminho) || linha.ends_with(" @" + caminho)) return true;
  return false;
}

}  // namespace

std::string TelaQueNaoExiste() {
  const std::vector<std::string> unix = TabelaDeRede("unix");
  for (int n = 99; n < 6000; ++n) {
    const std::string numero = std::to_string(n);
    const std::string soquete = "/tmp/.X11-unix/X" + numero;
    std::error_code ec;
    // An error while checking counts as taken. Display n listens on TCP port 6000 + n, so 99 is
    // checked at 6099.
    if (std::filesystem::exists(soquete, ec) || ec ||
        std::filesystem::exists("/tmp/.X" + numero + "-lock", ec) || ec ||
        SoqueteLigado(unix, soquete) || PortaOuvida(6000 + n))
      continue;
    return ":" + numero;
  }
  throw std::runtime_error("no free X display number");
}

}  // namespace tavo::teste
