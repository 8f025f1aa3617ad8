#pragma once

// The three ways an operation handles failures. Each is written one way
// throughout the program:
//
//  - jump-to-handler: the body runs inside ExecutaComDesvio; the first
//    failure abandons the rest of the body, becomes the current error, and
//    the call returns false so that the operation's handler runs next:
//
//        if (!ExecutaComDesvio(erro, [&] { ...steps... })) { ...handler... }
//
//  - continue-on-failure: a ContinuaEmFalha guard lives for the whole
//    operation; every step goes through it. A failing step becomes the
//    current error and the next step runs. The guard's return value tells
//    the operation whether the step failed, for the places that branch:
//
//        ContinuaEmFalha passo(erro);
//        passo([&] { ...step... });
//        if (!passo([&] { ... })) goto fim;
//
//  - none: plain code. A failure (a thrown Falha) goes unchanged to the
//    caller.
//
// Starting an operation of the first two kinds clears the current error;
// returning from a continue-on-failure operation leaves whatever it
// recorded current for its caller. Ending the program (ProgramaEncerrado)
// is not a failure and passes through every mode untouched.

#include <utility>

#include "platform/erro_atual.h"
#include "platform/falha.h"

namespace tavo {

template <class Corpo>
[[nodiscard]] bool ExecutaComDesvio(ErroAtual& erro, Corpo&& corpo) {
  erro.Clear();
  try {
    std::forward<Corpo>(corpo)();
    return true;
  } catch (const Falha& falha) {
    erro = falha;
    return false;
  }
}

class ContinuaEmFalha {
 public:
  explicit ContinuaEmFalha(ErroAtual& erro) : erro_(erro) { erro_.Clear(); }
  ContinuaEmFalha(const ContinuaEmFalha&) = delete;
  ContinuaEmFalha& operator=(const ContinuaEmFalha&) = delete;

  // Runs one step; true when it went through.
  template <class Passo>
  bool operator()(Passo&& passo) {
    try {
      std::forward<Passo>(passo)();
      return true;
    } catch (const Falha& falha) {
      erro_ = falha;
      return false;
    }
  }

 private:
  ErroAtual& erro_;
};

}  // namespace tavo
