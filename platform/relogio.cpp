/*
 * Tells the time, shifted when an environment variable names a starting moment, and turns moments
 * into date and time text and back. The two text readers chain LeNumero and LeSeparador over one
 * shared position, stop at the first mismatch, and then check the ranges of what was read.
 */
#include "platform/relogio.h"

#include <cstdio>
#include <cstdlib>

#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

// 2024 and 2000 are leap years, 1900 is not.
bool Bissexto(int ano) {
  return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

// `mes` must be 1 to 12, as it indexes the table; both callers test it earlier in the same &&
// chain.
int DiasDoMes(int ano, int mes) {
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mes == 2 && Bissexto(ano) ? 29 : dias[mes - 1];
}

// Reads a number of `minimo` to `maximo` digits at `pos`.
bool LeNumero(const std::string& s, size_t& pos, size_t minimo, size_t maximo, int& valor) {
  // Fails when a further digit follows the longest number allowed: with 1 to 2 digits, "123" is
  // refused instead of being read as 12. The limit of four digits used here also keeps `valor`
  // from overflowing.
  size_t ini = pos;
  valor = 0;
  while (pos < s.size() && pos - ini < maximo && s[pos] >= '0' && s[pos] <= '9')
    valor = valor * 10 + (s[pos++] - '0');
  return pos - ini >= minimo && (pos == s.size() || s[pos] < '0' || s[pos] > '9');
}

bool LeSeparador(const std::string& s, size_t& pos, char sep) {
  if (pos >= s.size() || s[pos] != sep) return false;
  ++pos;
  return true;
}

// "AAAA-MM-DD hh:mm:ss" in local time, as the time shift is given.
bool LeMomentoLocal(const std::string& s, std::time_t& instante) {
  DataHora dh;
  size_t pos = 0;
  bool ok = LeNumero(s, pos, 4, 4, dh.ano) && LeSeparador(s, pos, '-') &&
            LeNumero(s, pos, 2, 2, dh.mes) && LeSeparador(s, pos, '-') &&
            LeNumero(s, pos, 2, 2, dh.dia) && LeSeparador(s, pos, ' ') &&
            LeNumero(s, pos, 2, 2, dh.hora) && LeSeparador(s, pos, ':') &&
            LeNumero(s, pos, 2, 2, dh.minuto) && LeSeparador(s, pos, ':') &&
            LeNumero(s, pos, 2, 2, dh.segundo) && pos == s.size();
  // Hours, minutes and seconds need no lower bound, because LeNumero accepts no sign.
  ok = ok && dh.ano >= 1970 && dh.mes >= 1 && dh.mes <= 12 && dh.dia >= 1 &&
       dh.dia <= DiasDoMes(dh.ano, dh.mes) && dh.hora <= 23 && dh.minuto <= 59 && dh.segundo <= 59;
  if (!ok) return false;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  tm.tm_year = dh.ano - 1900;
  tm.tm_mon = dh.mes - 1;
  tm.tm_mday = dh.dia;
  tm.tm_hour = dh.hora;
  tm.tm_min = dh.minuto;
  tm.tm_sec = dh.segundo;
  tm.tm_isdst = -1;  // whatever the zone's rule is on that day
  instante = std::mktime(&tm);
  // mktime reports failure as -1.
  return instante != static_cast<std::time_t>(-1);
}

}  // namespace

RelogioDoSistema::RelogioDoSistema() {
  const char* valor = std::getenv(kVariavelAgora);
  // An unset or empty variable leaves the clock unshifted by this constructor; a malformed one
  // stops construction with an error.
  if (!valor || !*valor) return;
  std::time_t inicio;
  if (!LeMomentoLocal(valor, inicio))
    Levanta(numero::TiposIncompativeis, std::string("Tipos incompatíveis: ") + kVariavelAgora +
                                            "='" + valor +
                                            "' não é uma data e hora (AAAA-MM-DD hh:mm:ss)");
  // Keeping the difference, not the moment, lets the clock run on: started at 1000 with a wanted
  // 5000, the shift is 4000, and ten seconds later Agora gives 5010.
  deslocamento_ = inicio - std::time(nullptr);
}

std::time_t RelogioDoSistema::Agora() const {
  return std::time(nullptr) + deslocamento_;
}

DataHora HoraLocal(std::time_t instante) {
  std::tm tm{};
  // The _r form fills the caller's own structure, not a buffer shared by the whole process.
  localtime_r(&instante, &tm);
  DataHora dh;
  dh.ano = tm.tm_year + 1900;
  dh.mes = tm.tm_mon + 1;
  dh.dia = tm.tm_mday;
  dh.hora = tm.tm_hour;
  dh.minuto = tm.tm_min;
  dh.segundo = tm.tm_sec;
  dh.temHora = true;
  return dh;
}

std::string TextoData(const DataHora& dh) {
  char texto[32];
  // The widths are minimums filled with zeros: 5 March 2024 gives "05/03/2024", which LeDataHora
  // reads back.
  std::snprintf(texto, sizeof texto, "%02d/%02d/%04d", dh.dia, dh.mes, dh.ano);
  return texto;
}

std::string TextoHora(const DataHora& dh) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d:%02d:%02d", dh.hora, dh.minuto, dh.segundo);
  return texto;
}

// Reads the day first, with one or two digits for day and month but four for the year. The time
// may be left out, yet once begun must be complete: "5/3/2024 8:05:00" is accepted, "5/3/2024
// 8:05" is not.
DataHora LeDataHora(const std::string& texto) {
  const std::string s = Trim(texto);
  DataHora dh;
  size_t pos = 0;
  bool ok = LeNumero(s, pos, 1, 2, dh.dia) && LeSeparador(s, pos, '/') &&
            LeNumero(s, pos, 1, 2, dh.mes) && LeSeparador(s, pos, '/') &&
            LeNumero(s, pos, 4, 4, dh.ano);
  if (ok && pos < s.size()) {
    // The time, after one blank or more.
    size_t antes = pos;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    // The blank is required, and nothing may follow the seconds.
    ok = pos > antes && LeNumero(s, pos, 1, 2, dh.hora) && LeSeparador(s, pos, ':') &&
         LeNumero(s, pos, 1, 2, dh.minuto) && LeSeparador(s, pos, ':') &&
         LeNumero(s, pos, 1, 2, dh.segundo) && pos == s.size();
    dh.temHora = true;
  }
  // The day is checked against its own month and year, so 29/02/2024 passes and 29/02/2023 is
  // refused.
  ok = ok && dh.ano >= 1 && dh.mes >= 1 && dh.mes <= 12 && dh.dia >= 1 &&
       dh.dia <= DiasDoMes(dh.ano, dh.mes) && dh.hora <= 23 && dh.minuto <= 59 && dh.segundo <= 59;
  if (!ok)
    Levanta(numero::TiposIncompativeis, "Tipos incompatíveis: '" + texto + "' não é uma data");
  return dh;
}

}  // namespace tavo
