#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapa_unidades.h"

namespace tavo {

// A Windows path taken apart and placed on the host: the folder its drive
// stands for and its components, "." and ".." already applied.
struct CaminhoWindows {
  std::string pastaUnidade;
  std::vector<std::string> partes;

  // The host path with every name as written, without looking at the disk.
  std::string Exato() const;
};

// Takes a Windows path apart. Nothing when it is not a valid path: no drive
// letter, a drive the map does not know, or a name holding a character
// Windows forbids in names. This is the only check of a path's validity;
// what is found on the disk is the lookup's business.
std::optional<CaminhoWindows> AnalisaCaminho(std::string_view caminho,
                                             const MapaUnidades& unidades);

// `pasta` "/" `nome`, without doubling a separator at the end of `pasta`.
std::string JuntaHost(const std::string& pasta, std::string_view nome);

}  // namespace tavo
