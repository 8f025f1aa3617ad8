#include "app/diario_atualizacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "nucleo/caminhos_fixos.h"
#include "platform/texto.h"

namespace tavo {
namespace {

// A password this short would mask ordinary words; the program never puts
// the password into a text anyway, the mask only guards against a fault.
constexpr size_t kSenhaMinimaParaMascarar = 4;

}  // namespace

DiarioAtualizacao::DiarioAtualizacao(SistemaArquivos& fso, const Relogio& relogio,
                                     std::string senha)
    : fso_(fso), relogio_(relogio), senha_(std::move(senha)) {}

DiarioAtualizacao::~DiarioAtualizacao() {
  Descarrega();
  if (descritor_ >= 0) {
    // The journal matters most after a failure; it is on the disk before
    // the program is gone.
    ::fdatasync(descritor_);
    ::close(descritor_);
  }
  for (char& c : senha_) *static_cast<volatile char*>(&c) = '\0';
}

std::string DiarioAtualizacao::Limpa(const std::string& texto) const {
  std::string limpo;
  limpo.reserve(texto.size());
  for (unsigned char c : texto) {
    // One event, one line: control characters (a NUL among them) would
    // break the line or the reader's terminal.
    if (c < 0x20 && c != '\t')
      limpo += "\xEF\xBF\xBD";
    else
      limpo += static_cast<char>(c);
  }
  if (senha_.size() >= kSenhaMinimaParaMascarar) limpo = Replace(limpo, senha_, "********");
  return limpo;
}

void DiarioAtualizacao::Registra(const std::string& tipo, const std::string& texto) {
  const DataHora agora = HoraLocal(relogio_.Agora());
  const std::string prefixo = TextoData(agora) + " " + TextoHora(agora) + " " + tipo + ": ";
  size_t inicio = 0;
  while (true) {
    // Report lines end in CR LF; a lone CR or LF ends a line as well.
    size_t fim = texto.find_first_of("\r\n", inicio);
    pendentes_.push_back(prefixo + Limpa(texto.substr(inicio, fim - inicio)) + "\n");
    if (fim == std::string::npos) break;
    inicio =
        fim + ((texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n') ? 2 : 1);
    if (inicio >= texto.size()) break;
  }
  Descarrega();
}

bool DiarioAtualizacao::Abre() {
  if (descritor_ >= 0) return true;
  if (falhou_) return false;
  std::error_code ec;
  const std::filesystem::path pasta = fso_.CaminhoHost(kPastaBackup);
  if (!std::filesystem::is_directory(pasta, ec)) return false;
  const std::filesystem::path arquivo = pasta / kNomeArquivo;
  descritor_ =
      ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descritor_ < 0) {
    falhou_ = true;
    std::fprintf(stderr, "AtualizaTavo: não foi possível escrever o diário %s: %s\n",
                 arquivo.c_str(), std::strerror(errno));
    return false;
  }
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
    const ssize_t n = ::write(descritor_, dados, resta);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!falhou_)
        std::fprintf(stderr, "AtualizaTavo: não foi possível escrever o diário: %s\n",
                     std::strerror(errno));
      falhou_ = true;
      return;
    }
    dados += n;
    resta -= static_cast<size_t>(n);
  }
}

}  // namespace tavo
