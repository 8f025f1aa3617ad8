/*
 * Turns a pair of counts, done and total, into thousandths and into the Portuguese text that goes
 * with them. TextoDoAndamento takes its percentage from MilesimosDoAndamento, and a total of 0
 * means unknown: the text then gives the done count alone.
 */
#include "app/texto_andamento.h"

#include <algorithm>
#include <cstdio>

namespace tavo {
namespace {

// A size in the unit its total calls for, with a decimal comma.
std::string Tamanho(uint64_t bytes, uint64_t escala, const char* unidade) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%.1f %s", static_cast<double>(bytes) / escala, unidade);
  std::string s = texto;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string Percentual(int milesimos) {
  // Integer division cuts off the tenths: 999 thousandths give 99 %, not 100 %.
  return " (" + std::to_string(milesimos / 10) + " %)";
}

}  // namespace

int MilesimosDoAndamento(MedidaAndamento medida, uint64_t feitos, uint64_t total) {
  if (total == 0) return -1;
  // Version 2 of 3 has one version finished, so it gives 333; the test for 0 keeps the unsigned
  // count from wrapping.
  if (medida == MedidaAndamento::Versoes && feitos > 0) --feitos;
  feitos = std::min(feitos, total);
  // Multiplying in long double avoids the uint64_t overflow that a large byte count times 1000
  // could cause.
  return static_cast<int>(static_cast<long double>(feitos) * 1000 / total);
}

std::string TextoDoAndamento(MedidaAndamento medida, uint64_t feitos, uint64_t total) {
  const int milesimos = MilesimosDoAndamento(medida, feitos, total);
  switch (medida) {
    case MedidaAndamento::Bytes: {
      // One unit serves both sizes, chosen by the larger: 512 KiB of 2 MiB reads "0,5 MiB de 2,0
      // MiB (25 %)".
      const uint64_t referencia = std::max(total, feitos);
      uint64_t escala = uint64_t{1} << 10;
      const char* unidade = "KiB";
      if (referencia >= (uint64_t{1} << 30)) {
        escala = uint64_t{1} << 30;
        unidade = "GiB";
      } else if (referencia >= (uint64_t{1} << 20)) {
        escala = uint64_t{1} << 20;
        unidade = "MiB";
      }
      if (total == 0) return Tamanho(feitos, escala, unidade);
      return Tamanho(std::min(feitos, total), escala, unidade) + " de " +
             Tamanho(total, escala, unidade) + Percentual(milesimos);
    }
    case MedidaAndamento::Arquivos:
      if (total == 0) return std::to_string(feitos) + " arquivo(s) copiado(s)";
      return std::to_string(std::min(feitos, total)) + " de " + std::to_string(total) +
             " arquivo(s)" + Percentual(milesimos);
    case MedidaAndamento::Versoes:
      if (total == 0) return "versão " + std::to_string(feitos);
      return "versão " + std::to_string(std::min(feitos, total)) + " de " + std::to_string(total);
  }
  return {};
}

}  // namespace tavo
