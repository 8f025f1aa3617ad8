#pragma once

#include <string>

#include "platform/mapa_unidades.h"

namespace tavo {

// The folder of the running executable in Windows form, mapped back
// through the drive map (e.g. C: = /srv/escola gives
// /srv/escola/temp_atualiza_tavo as C:\temp_atualiza_tavo).
std::string PastaDoPrograma(const MapaUnidades& unidades);

}  // namespace tavo
