#pragma once

#include <cstdio>
#include <cstdlib>

// A property the fuzzer broke: says which, then aborts, so that libFuzzer
// keeps the input that did it.
#define TAVO_CONFERE(condicao)                                                    \
  do {                                                                            \
    if (!(condicao)) {                                                            \
      std::fprintf(stderr, "%s:%d: falhou: %s\n", __FILE__, __LINE__, #condicao); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
