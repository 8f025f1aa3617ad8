#pragma once

#include <cstdint>

namespace tavo {

// Every failure number the program raises or tests for, in one table. They
// follow the numbers of the Windows platform the updater was first written
// for, so that the error reports support staff receive keep meaning what
// they always meant.
namespace numero {

// The database engine's errors as the data-access layer reports them.
inline constexpr int32_t ColunaInexistente = -2147217904;  // 0x80040E10
inline constexpr int32_t TabelaInexistente = -2147217865;
inline constexpr int32_t ErroDeSintaxe = -2147217900;
inline constexpr int32_t FalhaDoBanco = -2147467259;

// The connection and record set objects themselves.
inline constexpr int32_t SemRegistroAtual = 3021;
inline constexpr int32_t ItemNaoEncontrado = 3265;
inline constexpr int32_t ObjetoFechado = 3704;
inline constexpr int32_t ObjetoAberto = 3705;
inline constexpr int32_t ProvedorNaoEncontrado = 3706;
inline constexpr int32_t ConexaoInvalida = 3709;

// The run time's own errors.
inline constexpr int32_t ArgumentoInvalido = 5;
inline constexpr int32_t Estouro = 6;
inline constexpr int32_t IndiceForaDoIntervalo = 9;
inline constexpr int32_t TiposIncompativeis = 13;
inline constexpr int32_t BibliotecaAusente = 48;
inline constexpr int32_t ErroInterno = 51;
inline constexpr int32_t ArquivoFechado = 52;
inline constexpr int32_t ArquivoNaoEncontrado = 53;
inline constexpr int32_t ErroDeEsDoDispositivo = 57;
inline constexpr int32_t ArquivoJaExiste = 58;
inline constexpr int32_t DiscoCheio = 61;
inline constexpr int32_t EntradaAposFimDoArquivo = 62;
inline constexpr int32_t PermissaoNegada = 70;
inline constexpr int32_t ErroDeAcesso = 75;
inline constexpr int32_t CaminhoNaoEncontrado = 76;
inline constexpr int32_t VariavelDeObjetoNaoDefinida = 91;
inline constexpr int32_t UsoInvalidoDeNull = 94;
inline constexpr int32_t PropriedadeInexistente = 438;
inline constexpr int32_t PontoDeEntradaAusente = 453;

// The program's own refusals: a missing control file or script, a version
// line that cannot name a script.
inline constexpr int32_t DoPrograma = -333;

}  // namespace numero

}  // namespace tavo
