#include "app/veredito_do_banco.h"

#include "app/espera_em_fundo.h"

namespace tavo {

VereditoDoBanco::VereditoDoBanco(BancoRetido& parado)
    : resposta_(std::async(std::launch::async, [&parado] {
        std::string achados;
        try {
          achados = parado.Verificacao();
        } catch (...) {
          parado.Solta();
          throw;
        }
        parado.Solta();
        return achados;
      })) {}

VereditoDoBanco::~VereditoDoBanco() {
  if (resposta_.valid()) resposta_.wait();
}

std::string VereditoDoBanco::Aguarda(ServicosJanela& janela) {
  if (!lido_) {
    try {
      EsperaEmFundo(janela, [this] { achados_ = resposta_.get(); }, {});
    } catch (...) {
      falha_ = std::current_exception();
    }
    lido_ = true;
  }
  if (falha_) std::rethrow_exception(falha_);
  return achados_;
}

}  // namespace tavo
