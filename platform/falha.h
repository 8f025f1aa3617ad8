#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/numeros_falha.h"

namespace tavo {

// A failure: a number and a Portuguese description. Every failing step of
// the program throws one; the handling modes (modos_falha.h) decide where
// it goes.
class Falha : public std::exception {
 public:
  Falha(int32_t numero, std::string descricao);

  int32_t numero() const noexcept { return numero_; }
  const std::string& descricao() const noexcept { return descricao_; }
  const char* what() const noexcept override { return descricao_.c_str(); }

 private:
  int32_t numero_;
  std::string descricao_;
};

[[noreturn]] void Levanta(int32_t numero, std::string descricao);

// The failure for an errno value met while working on `objeto` (a path, as
// the program wrote it). Maps the usual causes to their numbers: missing
// file 53, missing path 76, permission 70, existing file 58, full disk 61.
[[noreturn]] void LevantaErroDoSistema(int codigoErrno, const std::string& objeto);
Falha FalhaDoSistema(int codigoErrno, const std::string& objeto);

}  // namespace tavo
