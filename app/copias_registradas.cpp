#include "app/copias_registradas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <map>
#include <utility>
#include "app/campo_escapado.h"
#include "backup/nome_copia.h"
#include "platform/descarga_pasta.h"
#include "platform/falha.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

struct Campo {
  const char* nome;
  std::string CopiaRegistrada::*texto;
};

// The row order is the order in the written line; reading goes by name. The two numeric fields are
// not here and have their own code in LeLinha and EscreveLinha.
const Campo kCampos[] = {
    {"execucao", &CopiaRegistrada::execucao},
    {"momento", &CopiaRegistrada::momento},
    {"arquivo", &CopiaRegistrada::arquivo},
    {"antes", &CopiaRegistrada::versaoAntes},
    {"depois", &CopiaRegistrada::versaoDepois},
    {"aplicadas", &CopiaRegistrada::aplicadas},
    {"web", &CopiaRegistrada::web},
    {"lista", &CopiaRegistrada::lista},
    {"guardados", &CopiaRegistrada::guardados},
    {"fim", &CopiaRegistrada::fim},
    {"desfeita", &CopiaRegistrada::desfeita},
    {"substituidos", &CopiaRegistrada::substituidos},
    {"criados", &CopiaRegistrada::criados},
};

CopiaRegistrada LeLinha(const std::string& linha) {
  CopiaRegistrada c;
  std::istringstream campos(linha);
  std::string campo;
  // Splitting comes before unescaping: a tab inside a value is still a backslash and a t here, so
  // it cannot end the field early.
  while (std::getline(campos, campo, '\t')) {
    // Only the first equals sign separates, so arquivo=a=b.zip gives the value a=b.zip.
    const auto igual = campo.find('=');
    if (igual == std::string::npos) continue;
    const std::string nome = campo.substr(0, igual);
    const std::string valor = DesescapaCampo(campo.substr(igual + 1));
    for (const Campo& k : kCampos)
      if (nome == k.nome) c.*k.texto = valor;
    // Text that is no number gives 0, and SegueRenomeacoes skips a record whose inode is 0.
    if (nome == "dispositivo") c.dispositivo = std::strtoull(valor.c_str(), nullptr, 10);
    if (nome == "inode") c.inode = std::strtoull(valor.c_str(), nullptr, 10);
  }
  return c;
}

std::string EscreveLinha(const CopiaRegistrada& c) {
  std::string linha;
  for (const Campo& k : kCampos) {
    if (!linha.empty()) linha += '\t';
    linha += std::string(k.nome) + "=" + EscapaCampo(c.*k.texto);
  }
  linha += "\tdispositivo=" + std::to_string(c.dispositivo);
  linha += "\tinode=" + std::to_string(c.inode);
  return linha + "\n";
}

void FalhaAoGravar(const fs::path& arquivo, int erro) {
  LevantaErroDoSistema(erro, arquivo.string());
}

}  // namespace

bool IdentidadeDoArquivo(const fs::path& arquivo, uint64_t& dispositivo, uint64_t& inode) {
  // Raw: a file's identity (device and inode), which the interface does not tell.
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  dispositivo = st.st_dev;
  inode = st.st_ino;
  return true;
}

CopiasRegistradas CopiasRegistradas::Le(const fs::path& pasta) {
  CopiasRegistradas indice;
  indice.pasta_ = pasta;
  std::ifstream entrada(pasta / kNomeArquivo, std::ios::binary);
  std::string linha;
  while (std::getline(entrada, linha)) {
    if (linha.empty()) continue;
    CopiaRegistrada c = LeLinha(linha);
    // A line without a run name is dropped here, and the next Grava leaves it out of the file.
    if (!c.execucao.empty()) indice.copias_.push_back(std::move(c));
  }
  return indice;
}

void CopiasRegistradas::Grava() const {
  std::string texto;
  for (const CopiaRegistrada& c : copias_) texto += EscreveLinha(c);
  const fs::path destino = pasta_ / kNomeArquivo;
  const fs::path novo = pasta_ / (std::string(kNomeArquivo) + ".novo");
  // Raw: written whole, flushed and renamed over the index, so that a
  // power cut leaves the old index or the new one; the interface copies files, it writes none.
  const int fd = ::open(novo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FalhaAoGravar(novo, errno);
  const char* p = texto.data();
  size_t falta = texto.size();
  while (falta > 0) {
    const ssize_t n = ::write(fd, p, falta);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int erro = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(novo.c_str());
      FalhaAoGravar(destino, erro);
    }
    p += n;
    falta -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int erro = errno;
    ::unlink(novo.c_str());
    FalhaAoGravar(destino, erro);
  }
  if (::rename(novo.c_str(), destino.c_str()) != 0) {
    const int erro = errno;
    ::unlink(novo.c_str());
    FalhaAoGravar(destino, erro);
  }
  DescarregaPastaSePuder(pasta_);
}

void CopiasRegistradas::SegueRenomeacoes() {
  // Every file of the folder by identity, read once: the kit moves an
  // archive aside to the first free "<name>.<n>.zip", which after a pruning
  // need not be the highest number.
  std::map<std::pair<uint64_t, uint64_t>, std::string> nomes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta_, ec)) {
    uint64_t d = 0, i = 0;
    const std::string nome = e.path().filename().string();
    if (EhNomeDeCopiaDoBanco(nome) && IdentidadeDoArquivo(e.path(), d, i)) nomes[{d, i}] = nome;
  }
  for (CopiaRegistrada& c : copias_) {
    if (c.arquivo.empty() || c.inode == 0) continue;
    const auto achado = nomes.find({c.dispositivo, c.inode});
    if (achado != nomes.end()) c.arquivo = achado->second;
  }
}

// The pointer goes into copias_, so adding or removing records can invalidate it.
CopiaRegistrada* CopiasRegistradas::Procura(const std::string& execucao) {
  for (CopiaRegistrada& c : copias_)
    if (c.execucao == execucao) return &c;
  return nullptr;
}

}  // namespace tavo
