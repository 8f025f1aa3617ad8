/*
 * Turns a Windows path into a host folder and a list of components by its text alone; Exato joins
 * them again with "/".
 */
#include "platform/caminho_windows.h"

namespace tavo {
namespace {

bool ProibidoEmNome(unsigned char c) {
  switch (c) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      // The byte comes in unsigned, so those of accented letters (0x80 and up) don't pass for
      // control characters.
      return c < 0x20;
  }
}

}  // namespace

std::string JuntaHost(const std::string& pasta, std::string_view nome) {
  std::string r;
  r.reserve(pasta.size() + 1 + nome.size());
  r = pasta;
  if (r.empty() || r.back() != '/') r += '/';
  r += nome;
  return r;
}

std::string CaminhoWindows::Exato() const {
  std::string r = pastaUnidade;
  for (const auto& parte : partes) r = JuntaHost(r, parte);
  return r;
}

std::optional<CaminhoWindows> AnalisaCaminho(std::string_view caminho,
                                             const MapaUnidades& unidades) {
  if (caminho.size() < 2 || caminho[1] != ':') return std::nullopt;
  auto pasta = unidades.Pasta(caminho[0]);
  if (!pasta) return std::nullopt;
  CaminhoWindows r;
  r.pastaUnidade = pasta->string();
  r.partes.reserve(8);
  // Parsing starts right after the colon, so "C:a" and "C:\a" both give the single component "a".
  size_t i = 2;
  while (i <= caminho.size()) {
    size_t fim = caminho.find_first_of("\\/", i);
    if (fim == std::string_view::npos) fim = caminho.size();
    std::string_view parte = caminho.substr(i, fim - i);
    i = fim + 1;
    if (parte.empty() || parte == ".") continue;
    if (parte == "..") {
      // At the drive's root ".." has nothing to remove and is ignored: "C:\a\..\..\b" leaves just
      // "b", still under pastaUnidade.
      if (!r.partes.empty()) r.partes.pop_back();
      continue;
    }
    for (char c : parte)
      if (ProibidoEmNome(static_cast<unsigned char>(c))) return std::nullopt;
    r.partes.emplace_back(parte);
  }
  return r;
}

}  // namespace tavo
