#pragma once

#include <cstdint>
#include <string>

#include "platform/falha.h"

namespace tavo {

// The current error: the one recorded failure of the running code. Number 0
// means clear.
class ErroAtual {
 public:
  int32_t Number() const noexcept { return numero_; }
  const std::string& Description() const noexcept { return descricao_; }
  bool Definido() const noexcept { return numero_ != 0; }

  void Clear() noexcept {
    numero_ = 0;
    descricao_.clear();
  }
  void Registra(const Falha& falha) {
    numero_ = falha.numero();
    descricao_ = falha.descricao();
  }

 private:
  int32_t numero_ = 0;
  std::string descricao_;
};

}  // namespace tavo
