#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tavo {

// Which host folder each Windows drive letter stands for. C: is "/" unless
// the settings say otherwise; Z: is always the host's "/".
class MapaUnidades {
 public:
  MapaUnidades();

  // `letra` in either case. Z: cannot be changed.
  void Define(char letra, std::filesystem::path pastaHost);

  // The host folder of a drive letter, or nothing for an unmapped one.
  std::optional<std::filesystem::path> Pasta(char letra) const;

  // The Windows form of a host path: the longest drive folder that holds it,
  // an upper-case drive letter, "\" separators. Under no other drive it is
  // reported under Z:.
  std::string ParaWindows(const std::filesystem::path& caminhoHost) const;

 private:
  std::map<char, std::filesystem::path> pastas_;  // upper-case letters
};

}  // namespace tavo
