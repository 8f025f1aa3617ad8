/*
 * Resolves entry points of shared libraries through dlopen and dlsym, remembering handles and
 * addresses in two maps. A request looks for a known address first, then for an already open
 * library, and turns to the dynamic linker only for what is still unknown. CarregadorDoKit hands
 * out the substitute loader while one is set, otherwise a single real one created at its first
 * use.
 */
#include "backup/biblioteca_kit.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/falha.h"

namespace tavo {

namespace {

CarregadorBibliotecas* substituto = nullptr;

}  // namespace

void* CarregadorDinamico::PontoDeEntrada(const std::filesystem::path& arquivo,
                                         const std::string& nome) {
  // A name without a folder would send dlopen down the search path.
  std::error_code erroCaminho;
  // Made absolute but not normalised: `a/../b.so` and `b.so` become separate keys in both maps.
  std::filesystem::path caminho = std::filesystem::absolute(arquivo, erroCaminho);
  if (erroCaminho) caminho = std::filesystem::path(".") / arquivo;
  // Held through dlopen and dlsym too, so simultaneous first requests for one library load it
  // once.
  std::lock_guard<std::mutex> trava(mutex_);
  auto ponto = pontos_.find({caminho, nome});
  if (ponto != pontos_.end()) return ponto->second;

  auto biblioteca = bibliotecas_.find(caminho);
  if (biblioteca == bibliotecas_.end()) {
    void* h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* erro = dlerror();
      Levanta(numero::BibliotecaAusente, "Erro ao carregar a biblioteca '" + caminho.string() +
                                             "': " + (erro ? erro : "motivo desconhecido"));
    }
    biblioteca = bibliotecas_.emplace(caminho, h).first;
  }

  dlerror();
  void* endereco = dlsym(biblioteca->second, nome.c_str());
  if (!endereco)
    Levanta(numero::PontoDeEntradaAusente, "Ponto de entrada '" + nome + "' não encontrado em '" +
                                               caminho.filename().string() + "'");
  // Reached only on success, so a name that was not found is looked up again next time.
  pontos_.emplace(std::make_pair(caminho, nome), endereco);
  return endereco;
}

CarregadorBibliotecas& CarregadorDoKit() {
  static CarregadorDinamico real;
  return substituto ? *substituto : real;
}

// The pointer is borrowed and never deleted here: the loader must stay alive until another one or
// null replaces it.
void DefineCarregadorDoKit(CarregadorBibliotecas* carregador) {
  substituto = carregador;
}

}  // namespace tavo
