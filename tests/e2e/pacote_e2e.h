#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/processo.h"
#include "tests/support/fotografia_arvore.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {

inline bool Contem(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

// A school server in a temporary folder: drive C: with a web root and a
// demo database, an update package made from the installed program, and a
// settings file mapping C: there. The program runs unattended, as a
// separate process, its clock set to a given day.
class EscolaDeTeste {
 public:
  // Must differ from the shipped password, so that no run can pass by
  // falling back to it.
  static constexpr const char* kSenha = "senha-de-teste-e2e";

  EscolaDeTeste();

  const std::filesystem::path& unidadeC() const { return unidadeC_; }
  std::filesystem::path raizWeb() const { return unidadeC_ / "inetpub" / "wwwroot"; }
  std::filesystem::path banco() const { return raizWeb() / "tavo" / "bd" / "QUEL_DAT.mdb"; }
  std::filesystem::path pastaBackup() const { return raizWeb() / "tavo" / "bkp_atualizacao"; }

  // The installed program, its kit, the control file and scripts, and an
  // Arquivos_Atualizados tree, in the folder `nome` of drive C:.
  std::filesystem::path MontaPacote(const std::string& nome,
                                    const std::map<std::string, std::string>& scripts,
                                    const std::string& controle);

  void DefineSenhaConfigurada(const std::string& senha);

  // A new demo database keyed with the password the settings give when
  // their line reads "senha = " and `comoEscrita`.
  void RecriaBancoComSenha(const std::string& comoEscrita);

  // Runs `pacote`/AtualizaTavo --sem-janela with its clock started at the
  // given local moment ("AAAA-MM-DD hh:mm:ss").
  ResultadoProcesso Executa(const std::filesystem::path& pacote,
                            const std::string& momento = "2007-12-06 10:00:00");

  // Runs `pacote`/AtualizaTavo with the given arguments, with no display.
  ResultadoProcesso ExecutaCom(const std::filesystem::path& pacote,
                               const std::vector<std::string>& argumentos,
                               const std::string& momento = "2007-12-06 10:00:00");

  // The journal of the runs, as bytes; empty when there is none.
  std::string Diario() const;

  // Runs a query through the sqlcipher command-line shell; one line a row.
  std::vector<std::string> Sql(const std::string& consulta) const;

  std::string ArquivoDeConfiguracao() const { return (raiz_ / "atualizatavo.ini").string(); }

 private:
  void EscreveConfiguracao(const std::string& senha);

  PastaTemporaria raiz_;
  std::filesystem::path unidadeC_;
};

// The control file of the usual package: versions 2005.2 and 2005.3.
inline constexpr const char* kControleDuasVersoes = "2005.2\r\n2005.3\r\n";

// Expects neither the test password nor the shipped one (what the settings
// give when there is no file) anywhere in the text.
void ExpectSemSenha(const std::string& texto);
// The same for a run's standard output and standard error.
void ExpectSemSenha(const ResultadoProcesso& r);

// Every file below a folder with its bytes, keyed by relative path.
std::map<std::string, std::string> ConteudoDaArvore(const std::filesystem::path& pasta);

}  // namespace tavo::teste
