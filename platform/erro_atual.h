#pragma once

#include <cstdint>
#include <string>

#include "platform/falha.h"

namespace tavo {

// The current error: the one recorded failure of the running code. Number 0
// means clear. It has exactly the members of the platform's error object,
// under the platform's names; a failure becomes the current error by
// assignment, as the platform records it without being asked.
class ErroAtual {
 public:
  int32_t Number() const noexcept { return numero_; }
  const std::string& Description() const noexcept { return descricao_; }

  void Clear() noexcept {
    numero_ = 0;
    descricao_.clear();
  }
  ErroAtual& operator=(const Falha& falha) {
    numero_ = falha.numero();
    descricao_ = falha.descricao();
    return *this;
  }

 private:
  int32_t numero_ = 0;
  std::string descricao_;
};

}  // namespace tavo
