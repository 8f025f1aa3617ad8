#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// The byte-order mark some editors put at the start of a UTF-8 file.
inline constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";

// Tells, a block at a time, whether a stream of bytes is valid UTF-8, so that
// a file of any size is judged without holding it whole.
class VerificadorUtf8 {
 public:
  VerificadorUtf8();
  ~VerificadorUtf8();
  VerificadorUtf8(const VerificadorUtf8&) = delete;
  VerificadorUtf8& operator=(const VerificadorUtf8&) = delete;

  void Acrescenta(const char* bytes, size_t tamanho);
  // False as soon as an invalid sequence was met.
  bool AindaValido() const { return valido_; }
  // True when everything given so far is valid and no character is left
  // unfinished at the end.
  bool Termina();

 private:
  iconv_t conversor_;
  bool valido_ = true;
  std::string pendente_;  // the start of a character cut by the end of a block
};

bool EhUtf8Valido(std::string_view bytes);

// Windows-1252 text in UTF-8. The five bytes that code page leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same value, as
// Windows itself reads them.
std::string Windows1252ParaUtf8(std::string_view bytes);
void AcrescentaWindows1252(std::string& destino, std::string_view bytes);

}  // namespace tavo
