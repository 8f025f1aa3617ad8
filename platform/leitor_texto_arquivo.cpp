/*
 * Reads a text file line by line and hands each line out as UTF-8. The constructor scans the file
 * to settle its encoding, then rewinds; ReadLine and AtEndOfLine afterwards consume it through one
 * block, whose unread bytes lie between inicio_ and fim_. HaTexto refills that block on demand.
 * After Close, both reading methods fail.
 */
#include "platform/leitor_texto_arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/codificacao.h"
#include "platform/falha.h"

namespace tavo {
namespace {

constexpr size_t kTamanhoBloco = 64 * 1024;

}  // namespace

LeitorTextoArquivo::LeitorTextoArquivo(const std::filesystem::path& arquivoHost, std::string nome)
    : nome_(std::move(nome)) {
  // Not blocking at open, so that a named pipe put where a text file belongs
  // is refused below instead of waiting for a writer forever.
  descritor_ = ::open(arquivoHost.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descritor_ < 0) LevantaErroDoSistema(errno, nome_);
  struct stat st {};
  // st starts zeroed, so a failed fstat counts as not a folder and is reported as a permission
  // failure.
  if (::fstat(descritor_, &st) != 0 || !S_ISREG(st.st_mode)) {
    int erro = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(descritor_);
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // by hand here and in the catch below.
    descritor_ = -1;
    LevantaErroDoSistema(erro, nome_);
  }
  ::fcntl(descritor_, F_SETFL, ::fcntl(descritor_, F_GETFL) & ~O_NONBLOCK);

  bloco_.resize(kTamanhoBloco);
  try {
    // One pass over the whole file decides its encoding.
    VerificadorUtf8 verificador;
    char inicio[3];
    size_t noInicio = 0;
    for (;;) {
      size_t n = Le(bloco_.data(), bloco_.size());
      if (n == 0) break;
      while (noInicio < sizeof inicio && noInicio < n) {
        inicio[noInicio] = bloco_[noInicio];
        ++noInicio;
      }
      verificador.Acrescenta(bloco_.data(), n);
      // One invalid sequence makes the whole file Windows-1252, so the rest need not be scanned.
      if (!verificador.AindaValido()) break;
    }
    bool valido = verificador.Termina();
    windows1252_ = !valido;
    off_t volta = 0;
    // Starting at offset 3 keeps the UTF-8 mark out of the first line.
    if (valido && noInicio == 3 && std::string_view(inicio, 3) == kMarcaUtf8) volta = 3;
    if (::lseek(descritor_, volta, SEEK_SET) < 0) LevantaErroDoSistema(errno, nome_);
  } catch (...) {
    ::close(descritor_);
    descritor_ = -1;
    throw;
  }
}

LeitorTextoArquivo::~LeitorTextoArquivo() {
  if (descritor_ >= 0) ::close(descritor_);
}

// Returns 0 only at the end of the file and may return fewer bytes than asked; a read interrupted
// by a signal is repeated.
size_t LeitorTextoArquivo::Le(char* destino, size_t tamanho) {
  for (;;) {
    ssize_t n = ::read(descritor_, destino, tamanho);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) LevantaErroDoSistema(errno, nome_);
  }
}

void LeitorTextoArquivo::ConfereAberto() const {
  if (descritor_ < 0)
    Levanta(numero::ArquivoFechado,
            "Nome ou número de arquivo incorreto (arquivo já fechado): " + nome_);
}

bool LeitorTextoArquivo::Enche() {
  // The end is remembered: after one empty read the file is not read again, even if it grows.
  if (acabou_) return false;
  size_t n = Le(bloco_.data(), bloco_.size());
  inicio_ = 0;
  fim_ = n;
  if (n == 0) acabou_ = true;
  return n > 0;
}

// May overwrite the block and reset inicio_, so pointers into bloco_ taken before this call must
// not be used after it.
bool LeitorTextoArquivo::HaTexto() {
  return inicio_ < fim_ || Enche();
}

bool LeitorTextoArquivo::AtEndOfLine() {
  ConfereAberto();
  // The end of the file counts as the end of a line; nothing is consumed here.
  if (!HaTexto()) return true;
  char c = bloco_[inicio_];
  return c == '\r' || c == '\n';
}

std::string LeitorTextoArquivo::ReadLine() {
  ConfereAberto();
  if (!HaTexto())
    Levanta(numero::EntradaAposFimDoArquivo, "Entrada após o final do arquivo: " + nome_);
  std::string linha;
  for (;;) {
    if (!HaTexto()) break;
    const char* ini = bloco_.data() + inicio_;
    const char* fim = bloco_.data() + fim_;
    const char* p = std::find_if(ini, fim, [](char c) { return c == '\r' || c == '\n'; });
    // Pieces are joined as raw bytes and converted only once the line is complete, so a line or
    // character split between two blocks comes out whole.
    linha.append(ini, p);
    if (p == fim) {
      inicio_ = fim_;
      continue;
    }
    inicio_ = static_cast<size_t>(p - bloco_.data()) + 1;
    // CR, LF and CR LF each end one line. When CR is the block's last byte, HaTexto loads the next
    // block so that its leading LF is not taken for an empty line.
    if (*p == '\r' && HaTexto() && bloco_[inicio_] == '\n') ++inicio_;
    break;
  }
  if (windows1252_) return Windows1252ParaUtf8(linha);
  return linha;
}

void LeitorTextoArquivo::Close() {
  if (descritor_ >= 0) ::close(descritor_);
  descritor_ = -1;
  // Swapping with an empty vector releases the block's memory, which clear() would keep.
  std::vector<char>().swap(bloco_);
  inicio_ = fim_ = 0;
}

}  // namespace tavo
