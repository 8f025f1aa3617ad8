#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "platform/falha.h"

namespace tavo::teste {

// The failure a call throws, for the test to look at; a call that throws
// none fails the test (and gives a failure numbered 0).
template <class Chamada>
Falha FalhaDe(Chamada&& chamada) {
  try {
    std::forward<Chamada>(chamada)();
  } catch (const Falha& falha) {
    return falha;
  }
  ADD_FAILURE() << "a chamada não falhou";
  return Falha(0, "");
}

}  // namespace tavo::teste
