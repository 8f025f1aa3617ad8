#pragma once

#include <cstdint>
#include <string>

#include "nucleo/interface_janela.h"

namespace tavo {

// A window handle read from a control's property at call time, as the
// 32-bit integer the compression kit takes. A missing property fails as the
// object makes it fail (438); a value that is no number fails with 13, one
// outside the 32-bit range with 6.
int32_t LeIdentificadorJanela(const ObjetoGenerico& objeto, const std::string& propriedade);

}  // namespace tavo
