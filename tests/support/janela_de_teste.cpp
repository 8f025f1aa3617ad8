/*
 * Turns local calendar fields into an instant through mktime, for tests that need a known moment.
 */
#include "tests/support/janela_de_teste.h"

namespace tavo::teste {

std::time_t InstanteLocal(int ano, int mes, int dia, int hora, int minuto, int segundo) {
  std::tm tm{};
  tm.tm_year = ano - 1900;
  tm.tm_mon = mes - 1;
  tm.tm_mday = dia;
  tm.tm_hour = hora;
  tm.tm_min = minuto;
  tm.tm_sec = segundo;
  // A negative value leaves it to mktime whether daylight saving applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace tavo::teste
