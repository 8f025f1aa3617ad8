// The test program's entry for tests that run the update in their own
// process: the backup starts the running program again as the holder of
// the database, so this program must answer that option as the real one
// does before it is a test program.
#include <gtest/gtest.h>

#include <cstring>

#include "app/retencao_banco.h"
#include "backup/banco_retido.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], tavo::kOpcaoRetencao) == 0)
    return tavo::ExecutaRetencaoDoBanco();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
