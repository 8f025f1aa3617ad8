#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavo::teste {

// A program running beside the test, in a process group of its own, its
// outputs going to files the test reads while it runs: so that a test can
// act at a chosen moment of the run (kill it, start another) and still see
// everything it wrote.
class ProcessoEmCurso {
 public:
  ProcessoEmCurso(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& ambiente,
                  const std::filesystem::path& pastaSaidas);
  ~ProcessoEmCurso();
  ProcessoEmCurso(const ProcessoEmCurso&) = delete;
  ProcessoEmCurso& operator=(const ProcessoEmCurso&) = delete;

  pid_t pid() const { return pid_; }
  std::string Saida() const;
  std::string Erros() const;

  // Polls `condicao` every millisecond; false when the time runs out or the
  // program ended first (its outputs are complete then).
  bool EsperaAte(const std::function<bool()>& condicao,
                 std::chrono::milliseconds limite = std::chrono::seconds(60));

  // kill -9 of the program alone: what it started must go by itself.
  void MataSoOPrograma();

  // The exit status, -1 when it was killed; waits at most `limite`.
  int Espera(std::chrono::seconds limite = std::chrono::seconds(120));

 private:
  bool Terminou();
  pid_t pid_ = -1;
  int status_ = -2;
  std::filesystem::path saida_, erros_;
};

// Polls `condicao` every millisecond until it holds or the time runs out.
bool Aguarda(const std::function<bool()>& condicao, std::chrono::milliseconds limite);

// The holder of the database a run started (a child of `pai` run with the
// hidden option), or -1 when there is none now.
pid_t RetentorDe(pid_t pai);

// Whether a process with this id is still alive (a zombie counts as gone).
bool Vivo(pid_t pid);

}  // namespace tavo::teste
