#pragma once

#include <ctime>
#include <string>

namespace tavo {

// The clock. The real one reads the system time; tests set their own.
class Relogio {
 public:
  virtual ~Relogio() = default;
  virtual std::time_t Agora() const = 0;
};

// The system time. For tests and support demonstrations that need another
// day, the environment variable ATUALIZATAVO_AGORA ("AAAA-MM-DD hh:mm:ss",
// local time) sets where this clock starts: it then runs on from that moment
// at the system clock's pace. Unset or empty, the clock is the system time.
class RelogioDoSistema final : public Relogio {
 public:
  // A value of ATUALIZATAVO_AGORA that is not such a moment fails with 13,
  // naming the variable and the value.
  RelogioDoSistema();
  std::time_t Agora() const override;

 private:
  std::time_t deslocamento_ = 0;
};

// The variable that shifts the system clock.
inline constexpr const char* kVariavelAgora = "ATUALIZATAVO_AGORA";

struct DataHora {
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
  // False for a date read alone, so that midnight and "no time" differ.
  bool temHora = false;
};

// The moment in the host's local time zone.
DataHora HoraLocal(std::time_t instante);

// Brazilian text forms of the current locale: "dd/mm/yyyy" and
// "hh:mm:ss", zero-padded.
std::string TextoData(const DataHora& dh);
std::string TextoHora(const DataHora& dh);

// Reads such a text back: a date alone, or a date, a blank and a time.
// Anything else fails with 13.
DataHora LeDataHora(const std::string& texto);

}  // namespace tavo
