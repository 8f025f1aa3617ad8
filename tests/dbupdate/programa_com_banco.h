#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "nucleo/caminhos_fixos.h"
#include "nucleo/programa.h"
#include "platform/banco_sqlcipher.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {

// The program-wide values over a temporary folder that stands for drive C:,
// with the database file where the web application keeps it. Each test
// makes the file itself, keyed with kSenhaDeTeste.
class ProgramaComBanco : public ::testing::Test {
 protected:
  ProgramaComBanco() {
    p.senhaBanco = kSenhaDeTeste;
    p.CaminhoBanco = kCaminhoBanco;
  }
  std::filesystem::path Arquivo() const { return pasta / "inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"; }

  PastaTemporaria pasta;
  CaminhosDeTeste fso{pasta.caminho()};
  ProvedorSqlcipher provedor{fso};
  RelogioFixo relogio{InstanteLocal(2024, 3, 5, 14, 7, 9)};
  JanelaDeTeste janela;
  Programa p{fso, provedor, relogio, janela};
};

}  // namespace tavo::teste
