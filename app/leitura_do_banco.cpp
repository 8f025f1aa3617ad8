/*
 * Measures backup progress from a process-wide read counter: construction keeps its starting value
 * and the file size, and Conta reports how far the counter has moved since.
 */
#include "app/leitura_do_banco.h"

#include <algorithm>
#include <system_error>

#include "platform/leituras_do_processo.h"

namespace tavo {

LeituraDoBanco::LeituraDoBanco(const std::filesystem::path& banco)
    : inicio_(BytesLidosPeloProcesso()) {
  std::error_code ec;
  const uintmax_t tamanho = std::filesystem::file_size(banco, ec);
  if (!ec) tamanho_ = tamanho;
}

void LeituraDoBanco::Conta(Andamento& andamento) const {
  if (!inicio_ || tamanho_ == 0) return;
  const std::optional<uint64_t> agora = BytesLidosPeloProcesso();
  if (!agora) return;
  // Unsigned subtraction would wrap around, so a counter not above its start counts as zero.
  const uint64_t lidos = *agora > *inicio_ ? *agora - *inicio_ : 0;
  andamento.Bytes(std::min(lidos, tamanho_), tamanho_);
}

}  // namespace tavo
