#include "app/registro_execucao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo {
namespace {

using Linhas = std::vector<std::string>;

// What the record says a run applied is what the sequence ran: in the
// list's order, skipping a line older than one before it, stopping where
// the sequence stops and at the label it left recorded.
TEST(VersoesAplicadas, SaoAsQueASequenciaRodou) {
  struct {
    Linhas versoes;  // with the empty last position
    const char* antes;
    const char* depois;
    Linhas aplicadas;
  } casos[] = {
      {{"2005.2", "2005.4", "2005.5", ""}, "2005.3.x", "2005.5.x", {"2005.4", "2005.5"}},
      {{"2005.6", "2005.4", "2005.7", ""}, "2005.3.x", "2005.7.x", {"2005.6", "2005.7"}},
      {{"2005.4", "2005.5", "2005.6", ""}, "2005.3.x", "2005.5.x", {"2005.4", "2005.5"}},
      {{"2005.4", "2005.x", "2005.5", ""}, "2005.3.x", "2005.5.x", {"2005.4"}},
      {{"2005.4", ""}, "2005.3.x", "2005.3.x", {}},
      {{"2005.4", ""}, "", "2005.4.x", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.antes) + " -> " + c.depois);
    EXPECT_EQ(VersoesAplicadas(c.versoes, c.antes, c.depois), c.aplicadas);
  }
}

}  // namespace
}  // namespace tavo
