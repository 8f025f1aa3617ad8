#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavo::teste {

struct ResultadoProcesso {
  int status = -1;    // exit status; -1 when killed or not started
  std::string saida;  // standard output
  std::string erros;  // standard error
  bool estourouTempo = false;
};

// Runs a program with its own environment additions and working folder,
// with no standard input, collecting both outputs. A run that outlives the
// time limit is killed.
ResultadoProcesso ExecutaProcesso(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& ambiente = {},
                                  const std::filesystem::path& pasta = {},
                                  const std::string& entrada = {},
                                  std::chrono::seconds limite = std::chrono::seconds(120));

// An X display name (":N") that nothing on this machine serves now: no
// socket or lock file of it in /tmp, no abstract socket of that name and
// no TCP listener on its port. Chosen when asked, since a fixed number may
// be a real display on another machine.
std::string TelaQueNaoExiste();

}  // namespace tavo::teste
