/*
 * Starts a program with fork and execvp, its standard output and error going to two files, and
 * follows it by polling waitpid without blocking. The status_ field ties the methods together: it
 * stays -2 until Terminou reaps the child, and from then on the pid is neither waited for nor
 * signalled by Espera or the destructor. The free functions at the end read /proc instead, so they
 * also work on processes that are not children of the test.
 */
#include "tests/falhas/processo_em_curso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo::teste {

ProcessoEmCurso::ProcessoEmCurso(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& ambiente,
                                 const fs::path& pastaSaidas) {
  static int contador = 0;
  // The pid separates test processes sharing a folder and the counter separates runs within one:
  // process 4711 gets "4711-1", then "4711-2".
  const std::string base = std::to_string(::getpid()) + "-" + std::to_string(++contador);
  saida_ = pastaSaidas / ("saida-" + base + ".txt");
  erros_ = pastaSaidas / ("erros-" + base + ".txt");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int nulo = ::open("/dev/null", O_RDONLY);
    const int out = ::open(saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(erros_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (nulo < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(nulo, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Comes after the opens, so that a relative pastaSaidas is still resolved from the test's own
    // directory.
    if (::chdir(pastaSaidas.c_str()) != 0) ::_exit(127);
    for (const auto& [k, v] : ambiente) {
      // An empty value removes an inherited variable instead of setting it to empty.
      if (v.empty())
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
}

ProcessoEmCurso::~ProcessoEmCurso() {
  // The negative pid reaches the whole group; the second kill covers a child that has not yet run
  // setpgid, when no such group exists.
  if (status_ == -2 && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string ProcessoEmCurso::Saida() const {
  return fs::exists(saida_) ? LeArquivo(saida_) : std::string();
}
std::string ProcessoEmCurso::Erros() const {
  return fs::exists(erros_) ? LeArquivo(erros_) : std::string();
}

bool ProcessoEmCurso::Terminou() {
  if (status_ != -2) return true;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
  // An exit with 3 gives 3 and death by a signal gives -1, so neither can be mistaken for the -2
  // of a child not yet reaped.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return true;
}

bool ProcessoEmCurso::EsperaAte(const std::function<bool()>& condicao,
                                std::chrono::milliseconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < prazo) {
    if (condicao()) return true;
    // The program may have met the condition between the check above and its end, so it is asked
    // once more.
    if (Terminou()) return condicao();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ProcessoEmCurso::MataSoOPrograma() {
  ::kill(pid_, SIGKILL);
}

// Past the limit the group is killed and the loop goes on until the child is reaped, so a timeout
// normally returns -1.
int ProcessoEmCurso::Espera(std::chrono::seconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (!Terminou()) {
    if (std::chrono::steady_clock::now() > prazo) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

bool Aguarda(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

pid_t RetentorDe(pid_t pai) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string linha;
    if (!std::getline(stat, linha)) continue;
    // pid (comm) state ppid ...: the name may hold blanks, so read after ")".
    const size_t fim = linha.rfind(')');
    if (fim == std::string::npos) continue;
    // Skips ") ": from "12 (a b) S 7" this leaves "S 7", state and parent.
    std::istringstream resto(linha.substr(fim + 2));
    char estado = 0;
    pid_t ppid = 0;
    resto >> estado >> ppid;
    if (ppid != pai || estado == 'Z') continue;
    std::ifstream cmd(e.path() / "cmdline");
    // Arguments in cmdline are separated by NUL bytes, which a std::string holds and searches like
    // others.
    std::string argumentos((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (argumentos.find("--interno-retem-banco") != std::string::npos)
      return static_cast<pid_t>(std::stoi(nome));
  }
  return -1;
}

bool Vivo(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  if (!std::getline(stat, linha)) return false;
  const size_t fim = linha.rfind(')');
  return fim != std::string::npos && fim + 2 < linha.size() && linha[fim + 2] != 'Z';
}

}  // namespace tavo::teste
