#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

// Failure numbers that callers rely on. They follow the numbers of the
// Windows platform the updater was first written for, so that the error
// reports support staff receive keep meaning what they always meant.
namespace numero {
inline constexpr int32_t ColunaInexistente = -2147217904;  // 0x80040E10
inline constexpr int32_t TabelaInexistente = -2147217865;
inline constexpr int32_t ErroDeSintaxe = -2147217900;
inline constexpr int32_t FalhaDoBanco = -2147467259;
inline constexpr int32_t Estouro = 6;
inline constexpr int32_t IndiceForaDoIntervalo = 9;
inline constexpr int32_t TiposIncompativeis = 13;
inline constexpr int32_t BibliotecaAusente = 48;
inline constexpr int32_t ArquivoNaoEncontrado = 53;
inline constexpr int32_t ArquivoJaExiste = 58;
inline constexpr int32_t DiscoCheio = 61;
inline constexpr int32_t EntradaAposFimDoArquivo = 62;
inline constexpr int32_t PermissaoNegada = 70;
inline constexpr int32_t CaminhoNaoEncontrado = 76;
inline constexpr int32_t UsoInvalidoDeNull = 94;
inline constexpr int32_t PropriedadeInexistente = 438;
inline constexpr int32_t PontoDeEntradaAusente = 453;
inline constexpr int32_t DoPrograma = -333;
}  // namespace numero

// A failure: a number and a Portuguese description. Every failing step of
// the program throws one; the handling modes (modos_falha.h) decide where
// it goes.
class Falha : public std::exception {
 public:
  Falha(int32_t numero, std::string descricao);

  int32_t numero() const noexcept { return numero_; }
  const std::string& descricao() const noexcept { return descricao_; }
  const char* what() const noexcept override { return descricao_.c_str(); }

 private:
  int32_t numero_;
  std::string descricao_;
};

[[noreturn]] void Levanta(int32_t numero, std::string descricao);

// The failure for an errno value met while working on `objeto` (a path, as
// the program wrote it). Maps the usual causes to their numbers: missing
// file 53, missing path 76, permission 70, existing file 58, full disk 61.
[[noreturn]] void LevantaErroDoSistema(int codigoErrno, const std::string& objeto);
Falha FalhaDoSistema(int codigoErrno, const std::string& objeto);

}  // namespace tavo
