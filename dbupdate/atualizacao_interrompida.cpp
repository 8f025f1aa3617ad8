/*
 * Keeps a small key=value text file telling which phase an update run has reached, and turns one
 * left behind into sentences for the operator. GravaMarca replaces the file by way of a second
 * one, LeMarca parses it back and ApagaMarca removes it. AtualizacaoInterrompida ties the reading
 * side together: it loads the mark, finds out whether the version named there was already applied
 * and whether its script controls transactions, and hands both answers to the sentence builders.
 */
#include "dbupdate/atualizacao_interrompida.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>

#include "dbupdate/script_da_versao.h"
#include "dbupdate/transacao_do_script.h"
#include "dbupdate/versoes_pendentes.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/conversao.h"
#include "platform/falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

constexpr const char* kNomeDaMarca = "atualizacao_em_curso.txt";
// One run at a time holds the update lock, so one fixed name for the new
// copy suffices, and a kill never leaves more than one behind.
constexpr const char* kNomeDaNova = "atualizacao_em_curso.novo";

struct NomeDaFase {
  FaseDaAtualizacao fase;
  const char* nome;
};
// NomeDe and FaseDe both search this table, so a phase is written and read back with the same
// word. Desconhecida has no row: it is written as "desconhecida", which FaseDe does not find and
// so turns back into Desconhecida.
constexpr NomeDaFase kFases[] = {
    {FaseDaAtualizacao::Backup, "backup"},   {FaseDaAtualizacao::Copia, "copia"},
    {FaseDaAtualizacao::Ajustes, "ajustes"}, {FaseDaAtualizacao::Versao, "versao"},
    {FaseDaAtualizacao::Remocao, "remocao"},
};

const char* NomeDe(FaseDaAtualizacao fase) {
  for (const auto& f : kFases)
    if (f.fase == fase) return f.nome;
  return "desconhecida";
}

FaseDaAtualizacao FaseDe(const std::string& nome) {
  for (const auto& f : kFases)
    if (nome == f.nome) return f.fase;
  return FaseDaAtualizacao::Desconhecida;
}

// One value a line: no line break may split it.
std::string UmaLinha(const std::string& valor) {
  std::string s = valor;
  // A `pacote` holding "x", a line break and "fase=copia" would come back from LeMarca as two
  // entries; it is stored as "x?fase=copia" instead.
  for (char& c : s)
    if (c == '\n' || c == '\r') c = '?';
  return s;
}

// On failure this closes `fd` before raising, so the caller must not close it again; on success
// `fd` stays open for the caller to flush and close.
void EscreveTudo(int fd, const std::string& texto, const std::filesystem::path& arquivo) {
  size_t feito = 0;
  while (feito < texto.size()) {
    // One call may take only part of the text: if 60 of 90 bytes go out, the next call offers the
    // 30 left from offset 60. A call interrupted by a signal (EINTR) is simply repeated.
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int erro = errno;
      ::close(fd);
      LevantaErroDoSistema(erro, arquivo.string());
    }
    feito += static_cast<size_t>(n);
  }
}

// Flushing a file does not make its folder entry durable, so a rename or removal needs the folder
// itself flushed as well.
void SincronizaPasta(const std::filesystem::path& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) LevantaErroDoSistema(errno, pasta.string());
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno; it has meaning only when `rc` is not zero.
  const int erro = errno;
  ::close(fd);
  if (rc != 0) LevantaErroDoSistema(erro, pasta.string());
}

}  // namespace

std::filesystem::path ArquivoDaMarca(const std::filesystem::path& pastaBackup) {
  return pastaBackup / kNomeDaMarca;
}

void GravaMarca(const std::filesystem::path& arquivo, const MarcaDaAtualizacao& marca) {
  const std::string texto = "inicio=" + UmaLinha(marca.inicio) +
                            "\npacote=" + UmaLinha(marca.pacote) + "\nfase=" + NomeDe(marca.fase) +
                            "\nversao=" + UmaLinha(marca.versao) + "\n";
  const std::filesystem::path pasta = arquivo.parent_path();
  const std::filesystem::path nova = pasta / kNomeDaNova;
  // O_TRUNC reuses a copy that a killed run left behind, and O_NOFOLLOW makes the open fail if the
  // name is a symbolic link, so the text is not written to some other file.
  const int fd = ::open(nova.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) LevantaErroDoSistema(errno, nova.string());
  EscreveTudo(fd, texto, nova);
  // The contents must reach the disk before the rename; otherwise a power cut could leave the
  // mark's name on an empty or partial file.
  if (::fsync(fd) != 0) {
    const int erro = errno;
    ::close(fd);
    LevantaErroDoSistema(erro, nova.string());
  }
  if (::close(fd) != 0) LevantaErroDoSistema(errno, nova.string());
  // Both names lie in the same folder, so the rename swaps the file in one step. A failure up to
  // here leaves the previous mark as it was.
  if (::rename(nova.c_str(), arquivo.c_str()) != 0) LevantaErroDoSistema(errno, arquivo.string());
  SincronizaPasta(pasta);
}

std::optional<MarcaDaAtualizacao> LeMarca(const std::filesystem::path& arquivo) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a link whose target is gone still counts as a
  // mark.
  if (!std::filesystem::exists(std::filesystem::symlink_status(arquivo, ec))) return std::nullopt;
  MarcaDaAtualizacao marca;
  std::ifstream entrada(arquivo, std::ios::binary);
  std::string linha;
  bool temFase = false;
  // A file that cannot be opened yields no lines: the result is then a mark with empty texts and
  // phase Desconhecida, not an absent one.
  while (std::getline(entrada, linha)) {
    // Only the first '=' separates key from value, so "pacote=C:\a=b" keeps "C:\a=b" whole. Lines
    // without one are skipped.
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = linha.substr(0, igual);
    const std::string valor = linha.substr(igual + 1);
    if (chave == "inicio") marca.inicio = valor;
    if (chave == "pacote") marca.pacote = valor;
    if (chave == "versao") marca.versao = valor;
    if (chave == "fase") {
      marca.fase = FaseDe(valor);
      temFase = true;
    }
  }
  if (!temFase) marca.fase = FaseDaAtualizacao::Desconhecida;
  return marca;
}

void ApagaMarca(const std::filesystem::path& arquivo) noexcept {
  if (::unlink(arquivo.c_str()) != 0) return;
  // SincronizaPasta raises on failure, and an exception leaving a noexcept function would end the
  // program.
  try {
    SincronizaPasta(arquivo.parent_path());
  } catch (...) {
  }
}

std::string DescreveInterrupcao(const MarcaDaAtualizacao& marca) {
  std::string texto = "A atualização";
  // Empty fields drop out of the sentence: a mark with nothing readable gives "A atualização foi
  // interrompida (não se sabe em que fase)."
  if (!marca.inicio.empty()) texto += " iniciada em " + marca.inicio;
  if (!marca.pacote.empty()) texto += " a partir de " + marca.pacote;
  texto += " foi interrompida";
  switch (marca.fase) {
    case FaseDaAtualizacao::Backup:
      texto += " durante a cópia de segurança.";
      break;
    case FaseDaAtualizacao::Copia:
      texto += " durante a cópia dos arquivos.";
      break;
    case FaseDaAtualizacao::Ajustes:
      texto += " durante os ajustes do banco de dados.";
      break;
    case FaseDaAtualizacao::Versao:
      texto += " durante a versão " + marca.versao + ".";
      break;
    case FaseDaAtualizacao::Remocao:
      texto += " durante a remoção dos arquivos do pacote, com todas as versões aplicadas.";
      break;
    case FaseDaAtualizacao::Desconhecida:
      texto += " (não se sabe em que fase).";
      break;
  }
  return texto;
}

std::string DescreveProximaExecucao(const MarcaDaAtualizacao& marca, bool versaoJaAplicada,
                                    bool scriptControlaTransacao, QuemRetoma quem) {
  const bool esta = quem == QuemRetoma::EstaExecucao;
  const std::string quemFaz = esta ? "esta execução" : "a próxima execução";
  const std::string QuemFaz = esta ? "Esta execução" : "A próxima execução";
  // Starts with a space and ends in "e ", so it must follow the subject and be followed by a verb
  // phrase, which each case supplies.
  const std::string refaz = " faz uma nova cópia de segurança, copia de novo os arquivos e ";
  switch (marca.fase) {
    case FaseDaAtualizacao::Backup:
      return "Nada tinha sido alterado: " + quemFaz + " faz a atualização desde o início.";
    case FaseDaAtualizacao::Copia:
      return "O banco de dados não tinha sido alterado: " + quemFaz + refaz +
             "atualiza o banco de dados.";
    case FaseDaAtualizacao::Ajustes:
      return "Os ajustes do banco de dados interrompidos foram desfeitos: " + quemFaz + refaz +
             "aplica os ajustes e as versões pendentes.";
    case FaseDaAtualizacao::Versao:
      // Comes before the script test: once the version is on record, how its script handled
      // transactions no longer changes what the next run does.
      if (versaoJaAplicada)
        return "A versão " + marca.versao +
               " foi aplicada por inteiro antes da interrupção: " + quemFaz + refaz +
               "aplica as versões seguintes.";
      if (scriptControlaTransacao)
        return "O script da versão " + marca.versao +
               " controla as próprias transações: o que ele fez antes da interrupção pode ter "
               "ficado no banco de dados e não pode ser desfeito. " +
               QuemFaz + refaz + "executa esse script de novo desde o início.";
      return "Nada da versão " + marca.versao + " ficou no banco de dados: " + quemFaz + refaz +
             "aplica a versão " + marca.versao + " inteira e as seguintes.";
    case FaseDaAtualizacao::Remocao:
      return QuemFaz + refaz + "termina de remover os arquivos do pacote.";
    case FaseDaAtualizacao::Desconhecida:
      break;
  }
  return QuemFaz + refaz + "aplica as versões pendentes.";
}

bool VersaoControlaTransacao(SistemaArquivos& fso, const std::string& pastaPrograma,
                             const std::string& linha) {
  try {
    const std::string script = ScriptDaVersao::DaLinha(linha).Caminho(pastaPrograma);
    if (!fso.FileExists(script)) return false;
    std::unique_ptr<LeitorTexto> leitor = fso.OpenTextFile(script);
    const bool controla = ScriptControlaTransacao(*leitor);
    leitor->Close();
    return controla;
  } catch (const Falha&) {
    return false;
  }
}

std::vector<std::string> AtualizacaoInterrompida(SistemaArquivos& fso,
                                                 const std::string& pastaPrograma,
                                                 const std::string& versaoInstalada) {
  std::optional<MarcaDaAtualizacao> marca;
  try {
    marca = LeMarca(ArquivoDaMarca(fso.CaminhoHost(kPastaBackup)));
  } catch (const Falha&) {
    return {};
  }
  if (!marca) return {};
  // `versao` names a version line only in this phase. The && below keeps the other phases from
  // comparing numbers or opening a script.
  const bool naVersao = marca->fase == FaseDaAtualizacao::Versao;
  const bool aplicada = naVersao && VersaoJaAplicada(marca->versao, versaoInstalada);
  const bool controla = naVersao && VersaoControlaTransacao(fso, pastaPrograma, marca->versao);
  return {DescreveInterrupcao(*marca), DescreveProximaExecucao(*marca, aplicada, controla)};
}

bool VersaoJaAplicada(const std::string& linha, const std::string& instalada) {
  try {
    return NumeroDaVersao(linha) <= NumeroDaVersao(instalada);
  } catch (const Falha&) {
    return false;
  }
}

bool HaVersaoPendente(const std::vector<std::string>& versoes, const std::string& instalada) {
  try {
    const VersoesAPlicar pendentes = ListaVersoesPendentes(versoes, 0, NumeroDaVersao(instalada));
    // `linhas` can be empty because the count stopped at an unreadable line, so the flag is tested
    // too.
    return !pendentes.linhas.empty() || pendentes.paraEmIlegivel;
  } catch (const Falha&) {
    return true;
  }
}

}  // namespace tavo
