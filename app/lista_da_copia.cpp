#include "app/lista_da_copia.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/campo_escapado.h"
#include "platform/descarga_pasta.h"
#include "platform/falha.h"

namespace tavo {

namespace fs = std::filesystem;

namespace {

// A file written under a temporary name beside it, then flushed and given
// its name; dropped unfinished, the temporary goes. Raw: so that a power cut
// leaves the old file or the new one; the interface copies files, it writes none.
class ArquivoNovo {
 public:
  explicit ArquivoNovo(const fs::path& arquivo)
      : arquivo_(arquivo),
        novo_(arquivo.string() + ".novo"),
        fd_(::open(novo_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) LevantaErroDoSistema(errno, arquivo_.string());
  }
  ArquivoNovo(const ArquivoNovo&) = delete;
  ArquivoNovo& operator=(const ArquivoNovo&) = delete;
  ~ArquivoNovo() {
    if (fd_ >= 0) ::close(fd_);
    if (!pronto_) ::unlink(novo_.c_str());
  }

  void Escreve(const std::string& pedaco) {
    const char* p = pedaco.data();
    size_t falta = pedaco.size();
    while (falta > 0) {
      const ssize_t n = ::write(fd_, p, falta);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) LevantaErroDoSistema(n < 0 ? errno : ENOSPC, arquivo_.string());
      p += n;
      falta -= static_cast<size_t>(n);
    }
  }

  void Conclui() {
    if (::fsync(fd_) != 0) LevantaErroDoSistema(errno, arquivo_.string());
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) LevantaErroDoSistema(errno, arquivo_.string());
    if (::rename(novo_.c_str(), arquivo_.c_str()) != 0)
      LevantaErroDoSistema(errno, arquivo_.string());
    pronto_ = true;
    DescarregaPastaSePuder(arquivo_.parent_path());
  }

 private:
  const fs::path arquivo_;
  const fs::path novo_;
  int fd_;
  bool pronto_ = false;
};

}  // namespace

void GravaArquivoInteiro(const fs::path& arquivo, const std::string& conteudo) {
  ArquivoNovo novo(arquivo);
  novo.Escreve(conteudo);
  novo.Conclui();
}

std::string NomeNaPastaDeGuardados(size_t indice) {
  return std::to_string(indice);
}

MarcaDaLista GravaListaDaCopia(const fs::path& arquivo, const std::vector<ItemDaCopia>& itens) {
  // Written as it is made, a piece at a time: the list of a large tree
  // would otherwise be in memory twice, as items and as text.
  constexpr size_t kPedaco = size_t{64} << 10;
  ArquivoNovo novo(arquivo);
  MarcaDaLista marca;
  marca.crc = static_cast<uint32_t>(::crc32(0, nullptr, 0));
  std::string texto;
  const auto escreve = [&] {
    novo.Escreve(texto);
    marca.bytes += texto.size();
    marca.crc = static_cast<uint32_t>(
        ::crc32_z(marca.crc, reinterpret_cast<const Bytef*>(texto.data()), texto.size()));
    texto.clear();
  };
  for (const ItemDaCopia& i : itens) {
    texto += static_cast<char>(i.tipo);
    if (i.tipo == ItemDaCopia::Substituido) {
      char campos[128];
      std::snprintf(campos, sizeof campos, "\t%o\t%u\t%u\t%lld\t%lld",
                    static_cast<unsigned>(i.modo), static_cast<unsigned>(i.dono),
                    static_cast<unsigned>(i.grupo), static_cast<long long>(i.segundos),
                    static_cast<long long>(i.nanossegundos));
      texto += campos;
      texto += "\t" + EscapaCampo(i.entrada);
    }
    texto += "\t" + EscapaCampo(i.caminho) + "\n";
    if (texto.size() >= kPedaco) escreve();
  }
  escreve();
  novo.Conclui();
  return marca;
}

LeitorDaListaDaCopia::LeitorDaListaDaCopia(const fs::path& arquivo)
    : arquivo_(arquivo), entrada_(arquivo, std::ios::binary) {
  if (!entrada_) LevantaErroDoSistema(errno ? errno : ENOENT, arquivo.string());
  lida_.crc = static_cast<uint32_t>(::crc32(0, nullptr, 0));
}

bool LeitorDaListaDaCopia::Proximo(ItemDaCopia& item) {
  for (;;) {
    if (!std::getline(entrada_, linha_)) {
      if (entrada_.bad()) LevantaErroDoSistema(errno ? errno : EIO, arquivo_.string());
      return false;
    }
    // The line as it stands in the file: with its end, unless it is the
    // last and was cut off before it.
    const bool comFim = !entrada_.eof();
    lida_.bytes += linha_.size() + (comFim ? 1 : 0);
    lida_.crc = static_cast<uint32_t>(
        ::crc32_z(lida_.crc, reinterpret_cast<const Bytef*>(linha_.data()), linha_.size()));
    static const Bytef kFimDeLinha = '\n';
    if (comFim) lida_.crc = static_cast<uint32_t>(::crc32(lida_.crc, &kFimDeLinha, 1));
    if (!linha_.empty()) break;
  }
  // The fields between tabs; a tab that ends the line opens no field.
  std::vector<std::string_view> campos;
  const std::string_view resto(linha_);
  for (size_t ini = 0; ini < resto.size();) {
    const size_t tab = resto.find('\t', ini);
    if (tab == std::string_view::npos) {
      campos.push_back(resto.substr(ini));
      break;
    }
    campos.push_back(resto.substr(ini, tab - ini));
    ini = tab + 1;
  }
  const auto natural = [](std::string_view campo, int base) {
    return std::strtoull(std::string(campo).c_str(), nullptr, base);
  };
  const auto texto = [](std::string_view campo) { return DesescapaCampo(std::string(campo)); };
  item = ItemDaCopia();
  const char tipo = campos[0].empty() ? '?' : campos[0][0];
  if (tipo == 'S' && campos.size() == 8) {
    item.tipo = ItemDaCopia::Substituido;
    item.modo = static_cast<mode_t>(natural(campos[1], 8));
    item.dono = static_cast<uid_t>(natural(campos[2], 10));
    item.grupo = static_cast<gid_t>(natural(campos[3], 10));
    item.segundos = std::strtoll(std::string(campos[4]).c_str(), nullptr, 10);
    item.nanossegundos = std::strtoll(std::string(campos[5]).c_str(), nullptr, 10);
    item.entrada = texto(campos[6]);
    item.caminho = texto(campos[7]);
  } else if ((tipo == 'C' || tipo == 'P') && campos.size() == 2) {
    item.tipo = static_cast<ItemDaCopia::Tipo>(tipo);
    item.caminho = texto(campos[1]);
  } else {
    Levanta(numero::DoPrograma,
            "A lista da cópia " + arquivo_.string() + " está danificada: '" + linha_ + "'");
  }
  return true;
}

std::vector<ItemDaCopia> LeListaDaCopia(const fs::path& arquivo) {
  LeitorDaListaDaCopia leitor(arquivo);
  std::vector<ItemDaCopia> itens;
  ItemDaCopia item;
  while (leitor.Proximo(item)) itens.push_back(std::move(item));
  return itens;
}

}  // namespace tavo
