#include "app/registro_backup.h"

#include <system_error>
#include <utility>

namespace tavo {
namespace {

std::set<std::string> NomesNaPasta(const std::filesystem::path& pasta) {
  std::set<std::string> nomes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    nomes.insert(it->path().filename().string());
  return nomes;
}

}  // namespace

RegistroDoBackup::RegistroDoBackup(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {
  std::error_code ec;
  existia_ = std::filesystem::exists(arquivo_, ec);
  if (existia_) antes_ = NomesNaPasta(arquivo_.parent_path());
}

void RegistroDoBackup::Conta(ObservadorAtualizacao& observador,
                             const std::string& nomeWindows) const {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(arquivo_, ec);
  std::string afastado;
  if (existia_) {
    // Only the kit writes here during the backup; another program adding
    // files at that moment would make the name uncertain, and then none is
    // given.
    int novos = 0;
    for (const std::string& nome : NomesNaPasta(arquivo_.parent_path()))
      if (!antes_.count(nome) && nome != arquivo_.filename().string()) {
        afastado = nome;
        ++novos;
      }
    if (novos != 1) afastado.clear();
  }
  observador.CopiaDeSegurancaFeita(nomeWindows, ec ? 0 : bytes, afastado);
}

}  // namespace tavo
