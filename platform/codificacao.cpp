#include "platform/codificacao.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace tavo {
namespace {

// Converting to UTF-32 makes iconv check every sequence strictly: overlong
// forms, surrogates and values past U+10FFFF are all refused.
iconv_t AbreConversor(const char* para, const char* de) {
  iconv_t c = iconv_open(para, de);
  if (c == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("iconv não converte de ") + de + " para " + para);
  return c;
}

// The UTF-8 form of each of the 256 bytes, asked of iconv once.
class TabelaWindows1252 {
 public:
  TabelaWindows1252() {
    iconv_t c = AbreConversor("UTF-8", "WINDOWS-1252");
    for (int b = 0; b < 256; ++b) {
      char entrada = static_cast<char>(b);
      char saida[8];
      char* pe = &entrada;
      size_t resta = 1;
      char* ps = saida;
      size_t livre = sizeof saida;
      iconv(c, nullptr, nullptr, nullptr, nullptr);
      if (iconv(c, &pe, &resta, &ps, &livre) != static_cast<size_t>(-1) && resta == 0) {
        formas_[b].assign(saida, ps);
      } else {
        // Undefined in the code page: the C1 control character of the same
        // number (two bytes in UTF-8).
        formas_[b] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
      }
    }
    iconv_close(c);
  }
  const std::string& operator[](unsigned char b) const { return formas_[b]; }

 private:
  std::array<std::string, 256> formas_;
};

const TabelaWindows1252& Tabela() {
  static const TabelaWindows1252 tabela;
  return tabela;
}

}  // namespace

VerificadorUtf8::VerificadorUtf8() : conversor_(AbreConversor("UTF-32LE", "UTF-8")) {}

VerificadorUtf8::~VerificadorUtf8() {
  iconv_close(conversor_);
}

void VerificadorUtf8::Acrescenta(const char* bytes, size_t tamanho) {
  if (!valido_ || tamanho == 0) return;
  // A character cut by the previous block's end goes in front of this one.
  std::string_view bloco(bytes, tamanho);
  if (!pendente_.empty()) {
    pendente_.append(bloco);
    bloco = pendente_;
  }
  char saida[16384];
  char* pe = const_cast<char*>(bloco.data());
  size_t resta = bloco.size();
  std::string resto;
  while (resta > 0) {
    char* ps = saida;
    size_t livre = sizeof saida;
    if (iconv(conversor_, &pe, &resta, &ps, &livre) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && resta < 4) {
      resto.assign(pe, resta);
      break;
    }
    valido_ = false;
    break;
  }
  pendente_ = std::move(resto);
}

bool VerificadorUtf8::Termina() {
  return valido_ && pendente_.empty();
}

bool EhUtf8Valido(std::string_view bytes) {
  VerificadorUtf8 v;
  v.Acrescenta(bytes.data(), bytes.size());
  return v.Termina();
}

void AcrescentaWindows1252(std::string& destino, std::string_view bytes) {
  const TabelaWindows1252& t = Tabela();
  for (unsigned char b : bytes) {
    if (b < 0x80)
      destino.push_back(static_cast<char>(b));
    else
      destino.append(t[b]);
  }
}

std::string Windows1252ParaUtf8(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  AcrescentaWindows1252(r, bytes);
  return r;
}

}  // namespace tavo
