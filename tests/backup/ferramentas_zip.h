#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavo::teste {

// The archive as the standard unzip tool sees it.

// True when `unzip -t` finds the archive whole.
bool UnzipAceita(const std::filesystem::path& arquivoZip);

// The names of the archive's entries, in order.
std::vector<std::string> EntradasDoZip(const std::filesystem::path& arquivoZip);

// The bytes all entries hold once unpacked, as the archive's headers say.
uint64_t TamanhoDescompactado(const std::filesystem::path& arquivoZip);

// The bytes of one entry, unpacked.
std::string ConteudoDaEntrada(const std::filesystem::path& arquivoZip, const std::string& nome);

// The archive as Python's zipfile module sees it: the entry's bytes, read
// in whole (zipfile checks the CRC as it reaches the end), or how many bytes
// it read through to the end without keeping them. A failure throws
// std::runtime_error.
std::string ConteudoPeloPython(const std::filesystem::path& arquivoZip, const std::string& nome);
uint64_t BytesLidosPeloPython(const std::filesystem::path& arquivoZip, const std::string& nome);

// The names in a folder, sorted.
std::vector<std::string> NomesNaPasta(const std::filesystem::path& pasta);

// Bytes that compress about as a database does: runs of text among runs of
// noise. The same arguments always give the same bytes.
std::string DadosDeTeste(size_t tamanho, unsigned semente = 1);

}  // namespace tavo::teste
