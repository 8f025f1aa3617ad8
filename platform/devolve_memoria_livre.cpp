#include "platform/devolve_memoria_livre.h"

#include <malloc.h>

namespace tavo {

void DevolveMemoriaLivre() {
  ::malloc_trim(0);
}

}  // namespace tavo
