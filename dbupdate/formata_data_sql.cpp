#include "dbupdate/formata_data_sql.h"

#include "platform/relogio.h"
#include "platform/texto.h"

namespace tavo {

std::string FormataDataSql(const std::string& texto) {
  const std::string t = Trim(texto);
  if (t.empty()) return {};
  const DataHora dh = LeDataHora(t);
  std::string r =
      std::to_string(dh.ano) + "/" + std::to_string(dh.mes) + "/" + std::to_string(dh.dia);
  // The time is kept whenever the text carries one: a moment within hour 0
  // is a moment all the same, not the bare date.
  if (dh.temHora)
    r += " " + std::to_string(dh.hora) + ":" + std::to_string(dh.minuto) + ":" +
         std::to_string(dh.segundo);
  return r;
}

}  // namespace tavo
