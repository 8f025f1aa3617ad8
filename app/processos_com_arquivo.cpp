#include "app/processos_com_arquivo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

namespace tavo {

std::vector<ProcessoComArquivo> ProcessosComArquivoAberto(
    const std::vector<std::filesystem::path>& arquivos) {
  // Raw: files by identity (device and inode) against every process's
  // descriptors in /proc, which no drive of the interface names.
  std::set<std::pair<dev_t, ino_t>> procurados;
  for (const auto& arquivo : arquivos) {
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) == 0) procurados.insert({st.st_dev, st.st_ino});
  }
  std::vector<ProcessoComArquivo> achados;
  // With no existing file there is nothing to match, so /proc is not walked.
  if (procurados.empty()) return achados;
  const long eu = static_cast<long>(::getpid());
  DIR* proc = ::opendir("/proc");
  if (!proc) return achados;
  while (const dirent* e = ::readdir(proc)) {
    char* fim = nullptr;
    const long pid = std::strtol(e->d_name, &fim, 10);
    // Keeps purely numeric names: "self" converts to 0, and trailing letters leave fim before the
    // end. This process is left out.
    if (pid <= 0 || *fim != '\0' || pid == eu) continue;
    const std::string pastaFds = "/proc/" + std::string(e->d_name) + "/fd";
    DIR* fds = ::opendir(pastaFds.c_str());
    // The process may have ended since readdir, or its descriptors may be unreadable; either way
    // it is skipped.
    if (!fds) continue;
    bool tem = false;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      struct stat st {};
      // stat follows the descriptor's link to the open file itself.
      if (::stat((pastaFds + "/" + f->d_name).c_str(), &st) == 0 &&
          procurados.count({st.st_dev, st.st_ino})) {
        tem = true;
        // One match is enough, so a process appears once however many of the files it holds.
        break;
      }
    }
    ::closedir(fds);
    if (!tem) continue;
    ProcessoComArquivo p;
    p.pid = pid;
    std::ifstream comm("/proc/" + std::string(e->d_name) + "/comm");
    // If the process ends before this read, nome stays empty and DescreveProcessos shows the
    // number alone.
    std::getline(comm, p.nome);
    achados.push_back(std::move(p));
  }
  ::closedir(proc);
  return achados;
}

std::string DescreveProcessos(const std::vector<ProcessoComArquivo>& processos) {
  std::string texto;
  for (const auto& p : processos) {
    if (!texto.empty()) texto += ", ";
    texto += std::to_string(p.pid);
    if (!p.nome.empty()) texto += " (" + p.nome + ")";
  }
  return texto;
}

}  // namespace tavo
