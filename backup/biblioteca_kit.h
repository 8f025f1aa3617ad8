#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tavo {

// Finds the compression kit's entry points, as a Windows program finds a
// declared library function: by the library file and the entry point's
// name, at the first call.
class CarregadorBibliotecas {
 public:
  virtual ~CarregadorBibliotecas() = default;

  // The address of the entry point `nome` in the library file `arquivo`
  // (a host path). A file that cannot be loaded fails with 48, a missing
  // entry point with 453.
  virtual void* PontoDeEntrada(const std::filesystem::path& arquivo, const std::string& nome) = 0;
};

// Loads each library by its full path (never through the library search
// path) at the first request for one of its entry points and keeps it
// loaded; each entry point is looked up once. A file that failed to load is
// tried again at the next request.
class CarregadorDinamico final : public CarregadorBibliotecas {
 public:
  void* PontoDeEntrada(const std::filesystem::path& arquivo, const std::string& nome) override;

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, void*> bibliotecas_;
  std::map<std::pair<std::filesystem::path, std::string>, void*> pontos_;
};

// The loader the compression binding goes through.
CarregadorBibliotecas& CarregadorDoKit();

// Puts another loader in its place (a test watching the calls); null brings
// the real one back.
void DefineCarregadorDoKit(CarregadorBibliotecas* carregador);

}  // namespace tavo
