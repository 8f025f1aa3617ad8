#pragma once

#include <string>

#include "app/verificacao.h"
#include "nucleo/interface_janela.h"

namespace tavo {

// The window's Iniciar, before anything else: with nothing in the check's
// findings that would stop the update (no "[impede]", no "[erro]"), true at
// once and nothing is shown. Otherwise a box lists those findings and asks
// whether to update anyway, Não by default; the answer is returned.
bool ConfirmaInicio(ServicosJanela& janela, const ResultadoVerificacao& verificacao);

// The text of that box.
std::string TextoDaPerguntaDeInicio(const ResultadoVerificacao& verificacao);

}  // namespace tavo
