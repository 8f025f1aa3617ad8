#include "dbupdate/integridade_banco.h"

#include <memory>

#include "platform/valor.h"

namespace tavo {
namespace {

constexpr int kAchadosLidos = 5;

}  // namespace

std::string ResultadoQuickCheck(ProvedorBanco& provedor, ConexaoBanco& conexao) {
  std::string achados;
  std::unique_ptr<Recordset> rs = provedor.NovoRecordset();
  // The engine names the pragma's one column after integrity_check.
  rs->Open("PRAGMA quick_check", conexao);
  for (int n = 0; !rs->EOF_() && n < kAchadosLidos; rs->MoveNext(), ++n)
    achados += (n == 0 ? "" : "; ") + TextoParaConcatenar(rs->Field("integrity_check"));
  rs->Close();
  return achados;
}

}  // namespace tavo
