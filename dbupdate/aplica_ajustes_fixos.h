#pragma once

#include "platform/programa.h"

namespace tavo {

// The data and schema adjustments every update needs, each applied only
// where it is still missing, inside one transaction. Failures never stop
// it; the last one it met stays the current error for the caller.
void AplicaAjustesFixos(Programa& p);

}  // namespace tavo
