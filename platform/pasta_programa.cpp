/*
 * Finds the running executable through the /proc/self/exe link and gives its folder in Windows
 * form; an unreadable link raises the system's error.
 */
#include "platform/pasta_programa.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/falha.h"

namespace tavo {

std::string PastaDoPrograma(const MapaUnidades& unidades) {
  std::error_code ec;
  std::filesystem::path executavel = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) LevantaErroDoSistema(ec.value(), "/proc/self/exe");
  return unidades.ParaWindows(executavel.parent_path());
}

}  // namespace tavo
