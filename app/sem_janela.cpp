#include "app/sem_janela.h"

namespace tavo {

int ExecutaSemJanela() { return 2; }

}  // namespace tavo
