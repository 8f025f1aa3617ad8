#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sistema_arquivos.h"

namespace tavo {

// A text reader over a file on the host. It streams: it holds one block of
// the file and the line in hand, never the whole file.
class LeitorTextoArquivo final : public LeitorTexto {
 public:
  // Opens `arquivoHost` for reading only. `nome` is the path as the program
  // wrote it, for failures. A missing file fails with 53; a folder or
  // anything else that is not a plain file with 70.
  LeitorTextoArquivo(const std::filesystem::path& arquivoHost, std::string nome);
  ~LeitorTextoArquivo() override;
  LeitorTextoArquivo(const LeitorTextoArquivo&) = delete;
  LeitorTextoArquivo& operator=(const LeitorTextoArquivo&) = delete;

  bool AtEndOfLine() override;
  std::string ReadLine() override;
  void Close() override;

 private:
  void ConfereAberto() const;
  bool HaTexto();  // refills the block when it is used up
  bool Enche();
  size_t Le(char* destino, size_t tamanho);

  int descritor_ = -1;
  std::string nome_;
  bool windows1252_ = false;
  std::vector<char> bloco_;
  size_t inicio_ = 0, fim_ = 0;
  bool acabou_ = false;
};

}  // namespace tavo
