#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo::fuzz {

// The file each input is written to before the reader under test opens it:
// one file in a private temporary folder, rewritten for every input and
// removed with its folder when the process ends.
class ArquivoDaVez {
 public:
  explicit ArquivoDaVez(const std::string& nome);
  ~ArquivoDaVez();
  ArquivoDaVez(const ArquivoDaVez&) = delete;
  ArquivoDaVez& operator=(const ArquivoDaVez&) = delete;

  const std::string& Caminho() const { return caminho_; }
  void Escreve(std::string_view conteudo);

 private:
  std::string pasta_;
  std::string caminho_;
};

}  // namespace tavo::fuzz
