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

class RelogioDoSistema final : public Relogio {
 public:
  std::time_t Agora() const override;
};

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
