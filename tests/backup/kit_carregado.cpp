/*
 * Runs one whole compression through a library opened at run time, looking up each entry point by
 * name just before calling it. Nothing here links against the library.
 */
#include "tests/backup/kit_carregado.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "backup/kit/azip32.h"

namespace tavo::teste {

namespace {

template <class Funcao>
Funcao* Entrada(void* biblioteca, const char* caminho, const char* nome) {
  // A null address counts as missing, so a wrong name throws here instead of crashing at the call.
  void* endereco = dlsym(biblioteca, nome);
  if (!endereco) throw std::runtime_error(std::string("sem ") + nome + " em " + caminho);
  return reinterpret_cast<Funcao*>(endereco);
}

}  // namespace

int16_t CompactaPeloKit(const char* biblioteca, const std::filesystem::path& origem,
                        const std::filesystem::path& destino, int16_t nivel) {
  // Kept loaded, as the program keeps it.
  void* kit = dlopen(biblioteca, RTLD_NOW | RTLD_LOCAL);
  if (!kit) throw std::runtime_error(std::string("não carregou ") + biblioteca);
  Entrada<decltype(addZIP_Initialise)>(kit, biblioteca, "addZIP_Initialise")();
  // decltype takes the signature from azip32.h, so the compiler checks the argument even though
  // the address comes from dlsym.
  Entrada<decltype(addZIP_SetCompressionLevel)>(kit, biblioteca,
                                                "addZIP_SetCompressionLevel")(nivel);
  Entrada<decltype(addZIP_Include)>(kit, biblioteca, "addZIP_Include")(origem.c_str());
  Entrada<decltype(addZIP_ArchiveName)>(kit, biblioteca, "addZIP_ArchiveName")(destino.c_str());
  return Entrada<decltype(addZIP)>(kit, biblioteca, "addZIP")();
}

}  // namespace tavo::teste
