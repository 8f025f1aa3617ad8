#include "app/diario_atualizacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/mascara_senha.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/apaga_segredo.h"
#include "platform/texto.h"

namespace tavo {
namespace {

constexpr std::string_view kLendoSubpasta = "Lendo a subpasta ";
constexpr std::string_view kCopiandoArquivo = "Copiando o arquivo ";

// The length of the well-formed UTF-8 character that starts at `i`; 0
// when none does (a stray continuation byte, an overlong form, a
// surrogate, a character cut short).
size_t CaractereUtf8(std::string_view t, size_t i) {
  const unsigned char c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char menor = 0x80, maior = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) menor = 0xA0;
    if (c == 0xED) maior = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) menor = 0x90;
    if (c == 0xF4) maior = 0x8F;
  } else {
    return 0;
  }
  if (i + n > t.size()) return 0;
  const unsigned char segundo = static_cast<unsigned char>(t[i + 1]);
  if (segundo < menor || segundo > maior) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

std::string NomeDaExecucao(const Relogio& relogio) {
  const DataHora inicio = HoraLocal(relogio.Agora());
  char texto[48];
  std::snprintf(texto, sizeof texto, "%ld-%02d%02d%02d", static_cast<long>(::getpid()), inicio.hora,
                inicio.minuto, inicio.segundo);
  return texto;
}

}  // namespace

DiarioAtualizacao::DiarioAtualizacao(SistemaArquivos& fso, const Relogio& relogio,
                                     std::string senha)
    : fso_(fso), relogio_(relogio), senha_(std::move(senha)), execucao_(NomeDaExecucao(relogio)) {}

DiarioAtualizacao::~DiarioAtualizacao() {
  if (emCopia_) FechaCopia(true);
  Descarrega();
  if (descritor_ >= 0) {
    // The journal matters most after a failure; it is on the disk before
    // the program is gone. Raw: the journal's own descriptor (below).
    ::fdatasync(descritor_);
    ::close(descritor_);
  }
  ApagaSegredo(senha_);
}

std::string DiarioAtualizacao::Limpa(const std::string& texto) const {
  // The password goes first, while the text is still as it was made: once
  // escaped, a password with such bytes would no longer be found.
  const std::string mascarado = MascaraSenha(texto, senha_);
  std::string limpo;
  limpo.reserve(mascarado.size());
  for (size_t i = 0; i < mascarado.size();) {
    const unsigned char c = static_cast<unsigned char>(mascarado[i]);
    // One event, one line: control characters (a NUL among them) would
    // break the line or the reader's terminal.
    if (c < 0x20 && c != '\t') {
      limpo += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const size_t n = CaractereUtf8(mascarado, i);
    if (n == 0) {
      // A file name from another system, say: its byte, readable and exact.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      limpo += escape;
      ++i;
      continue;
    }
    limpo.append(mascarado, i, n);
    i += n;
  }
  return limpo;
}

void DiarioAtualizacao::Registra(const std::string& tipo, const std::string& texto) {
  if (emCopia_) FechaCopia(true);
  Acrescenta(tipo, texto);
}

void DiarioAtualizacao::RegistraAndamento(const std::string& texto) {
  const bool copiando = texto.starts_with(kCopiandoArquivo);
  if (copiando || texto.starts_with(kLendoSubpasta)) {
    emCopia_ = true;
    (copiando ? arquivosCopiados_ : pastasLidas_) += 1;
    ultimoDaCopia_ = texto;
    return;
  }
  if (emCopia_) FechaCopia(false);
  Acrescenta("andamento", texto);
}

void DiarioAtualizacao::FechaCopia(bool interrompida) {
  emCopia_ = false;
  const bool noArquivo = ultimoDaCopia_.starts_with(kCopiandoArquivo);
  // A file is counted when its text is shown, before its copy: the one the
  // copy stopped at is not among those copied.
  const long long copiados = arquivosCopiados_ - (interrompida && noArquivo ? 1 : 0);
  std::string texto = std::to_string(copiados) + " arquivo(s) copiado(s) para a raiz web, " +
                      std::to_string(pastasLidas_) + " subpasta(s) lida(s)";
  if (interrompida) texto = "parou em \"" + ultimoDaCopia_ + "\", depois de " + texto;
  Acrescenta("cópia", texto);
  arquivosCopiados_ = pastasLidas_ = 0;
  ultimoDaCopia_.clear();
}

void DiarioAtualizacao::Acrescenta(const std::string& tipo, const std::string& texto) {
  const DataHora agora = HoraLocal(relogio_.Agora());
  const std::string prefixo =
      TextoData(agora) + " " + TextoHora(agora) + " [" + execucao_ + "] " + tipo + ": ";
  size_t inicio = 0;
  while (true) {
    // Report lines end in CR LF; a lone CR or LF ends a line as well.
    size_t fim = texto.find_first_of("\r\n", inicio);
    // The whole line: however short the password, it is nowhere in it.
    pendentes_.push_back(Limpa(prefixo + texto.substr(inicio, fim - inicio)) + "\n");
    if (fim == std::string::npos) break;
    inicio =
        fim + ((texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n') ? 2 : 1);
    if (inicio >= texto.size()) break;
  }
  Descarrega();
}

void DiarioAtualizacao::Avisa(const std::string& texto) const {
  std::fprintf(stderr, "%s\n", MascaraSenha(texto, senha_).c_str());
}

bool DiarioAtualizacao::Abre() {
  if (descritor_ >= 0) return true;
  if (falhou_) return false;
  std::error_code ec;
  const std::filesystem::path pasta = fso_.CaminhoHost(kPastaBackup);
  if (!std::filesystem::is_directory(pasta, ec)) return false;
  const std::filesystem::path arquivo = pasta / kNomeArquivo;
  const auto recusa = [&](const char* porque) {
    falhou_ = true;
    Avisa("AtualizaTavo: o diário " + arquivo.string() + " não foi usado: " + porque +
          "; a execução segue sem ele.");
    return false;
  };
  // Never blocking: a FIFO put there would hold the open until someone
  // read it. Raw: one descriptor kept for appending (O_APPEND), refusing a
  // link (O_NOFOLLOW) and checked for what it opened; the interface only reads files.
  descritor_ = ::open(arquivo.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (descritor_ < 0) {
    falhou_ = true;
    Avisa("AtualizaTavo: não foi possível escrever o diário " + arquivo.string() + ": " +
          std::strerror(errno));
    return false;
  }
  // What was opened, not what the name said a moment before: another name
  // of the same file (a hard link) would have the journal written into a
  // file elsewhere, which may be anything.
  struct stat estado {};
  const char* recusado = nullptr;
  if (::fstat(descritor_, &estado) != 0)
    recusado = std::strerror(errno);
  else if (!S_ISREG(estado.st_mode))
    recusado = "não é um arquivo comum";
  else if (estado.st_nlink > 1)
    recusado = "é um vínculo (hard link) para um arquivo com outro nome";
  if (recusado) {
    ::close(descritor_);
    descritor_ = -1;
    return recusa(recusado);
  }
  ::fcntl(descritor_, F_SETFL, ::fcntl(descritor_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

void DiarioAtualizacao::Descarrega() {
  if (falhou_) pendentes_.clear();
  if (pendentes_.empty() || !Abre()) return;
  std::string bloco;
  for (const std::string& linha : pendentes_) bloco += linha;
  pendentes_.clear();
  const char* dados = bloco.data();
  size_t resta = bloco.size();
  while (resta > 0) {
    // Raw: appended through the journal's own descriptor (Abre).
    const ssize_t n = ::write(descritor_, dados, resta);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!falhou_)
        Avisa(std::string("AtualizaTavo: não foi possível escrever o diário: ") +
              std::strerror(errno));
      falhou_ = true;
      return;
    }
    dados += n;
    resta -= static_cast<size_t>(n);
  }
}

}  // namespace tavo
