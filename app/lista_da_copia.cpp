#include "app/lista_da_copia.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/campo_escapado.h"
#include "platform/descarga_pasta.h"
#include "platform/falha.h"

namespace tavo {

namespace fs = std::filesystem;

void GravaArquivoInteiro(const fs::path& arquivo, const std::string& conteudo) {
  const fs::path novo = arquivo.string() + ".novo";
  // Raw: written whole, flushed and renamed into place, so that a power cut
  // leaves the old file or the new one; the interface copies files, it writes none.
  const int fd = ::open(novo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) LevantaErroDoSistema(errno, arquivo.string());
  const char* p = conteudo.data();
  size_t falta = conteudo.size();
  int erro = 0;
  while (falta > 0 && erro == 0) {
    const ssize_t n = ::write(fd, p, falta);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      erro = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    falta -= static_cast<size_t>(n);
  }
  if (erro == 0 && ::fsync(fd) != 0) erro = errno;
  if (::close(fd) != 0 && erro == 0) erro = errno;
  if (erro == 0 && ::rename(novo.c_str(), arquivo.c_str()) != 0) erro = errno;
  if (erro != 0) {
    ::unlink(novo.c_str());
    LevantaErroDoSistema(erro, arquivo.string());
  }
  DescarregaPastaSePuder(arquivo.parent_path());
}

std::string NomeNaPastaDeGuardados(size_t indice) {
  return std::to_string(indice);
}

void GravaListaDaCopia(const fs::path& arquivo, const std::vector<ItemDaCopia>& itens) {
  std::string texto;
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
    texto += "\t" + EscapaCampo(i.caminho.string()) + "\n";
  }
  GravaArquivoInteiro(arquivo, texto);
}

std::vector<ItemDaCopia> LeListaDaCopia(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) LevantaErroDoSistema(errno ? errno : ENOENT, arquivo.string());
  std::vector<ItemDaCopia> itens;
  std::string linha;
  while (std::getline(entrada, linha)) {
    if (linha.empty()) continue;
    std::vector<std::string> campos;
    std::istringstream partes(linha);
    std::string campo;
    while (std::getline(partes, campo, '\t')) campos.push_back(campo);
    ItemDaCopia item;
    const char tipo = campos[0].empty() ? '?' : campos[0][0];
    if (tipo == 'S' && campos.size() == 8) {
      item.tipo = ItemDaCopia::Substituido;
      item.modo = static_cast<mode_t>(std::strtoul(campos[1].c_str(), nullptr, 8));
      item.dono = static_cast<uid_t>(std::strtoul(campos[2].c_str(), nullptr, 10));
      item.grupo = static_cast<gid_t>(std::strtoul(campos[3].c_str(), nullptr, 10));
      item.segundos = std::strtoll(campos[4].c_str(), nullptr, 10);
      item.nanossegundos = std::strtoll(campos[5].c_str(), nullptr, 10);
      item.entrada = DesescapaCampo(campos[6]);
      item.caminho = DesescapaCampo(campos[7]);
    } else if ((tipo == 'C' || tipo == 'P') && campos.size() == 2) {
      item.tipo = static_cast<ItemDaCopia::Tipo>(tipo);
      item.caminho = DesescapaCampo(campos[1]);
    } else {
      Levanta(numero::DoPrograma,
              "A lista da cópia " + arquivo.string() + " está danificada: '" + linha + "'");
    }
    itens.push_back(std::move(item));
  }
  return itens;
}

}  // namespace tavo
