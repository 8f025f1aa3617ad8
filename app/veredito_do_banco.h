#pragma once

#include <exception>
#include <future>
#include <string>

#include "backup/banco_retido.h"
#include "nucleo/interface_janela.h"

namespace tavo {

// The holder's check of the database, begun and awaited on a thread of its
// own once the archive is in place, so that the run copies the web files
// meanwhile.
// The holder is let go the moment it answers: writers of the database wait
// no longer than the check itself.
class VereditoDoBanco {
 public:
  // `parado` holds the database (EsperaPronto done) and must outlive this.
  explicit VereditoDoBanco(BancoRetido& parado);
  VereditoDoBanco(const VereditoDoBanco&) = delete;
  VereditoDoBanco& operator=(const VereditoDoBanco&) = delete;
  // Waits for the holder's answer, if it was never asked for.
  ~VereditoDoBanco();

  // What the check found ("ok" when nothing), the window answering while
  // it is awaited; the holder's failure, when it gave no answer, thrown
  // here as BancoRetido::Verificacao throws it. Asked again, the same.
  std::string Aguarda(ServicosJanela& janela);

 private:
  std::future<std::string> resposta_;
  bool lido_ = false;
  std::string achados_;
  std::exception_ptr falha_;
};

}  // namespace tavo
