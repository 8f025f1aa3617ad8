/*
 * Looks at zip archives through outside tools, unzip and Python's zipfile, so that a test does not
 * judge an archive with the code that wrote it. Each query builds a shell command, quotes its
 * arguments with Aspas and reads the answer from Executa's output. UnzipAceita turns a bad status
 * into false, while the other archive queries throw. The folder listing and the test data need no
 * command.
 */
#include "tests/backup/ferramentas_zip.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace tavo::teste {

namespace {

// Inside single quotes the shell leaves everything alone but the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Aspas(const std::string& texto) {
  std::string r = "'";
  for (char c : texto) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// The command's standard output and its exit status.
std::string Executa(const std::string& comando, int& status) {
  FILE* p = popen(comando.c_str(), "r");
  if (!p) throw std::runtime_error("popen falhou: " + comando);
  std::string saida;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
  const int r = pclose(p);
  // A command ended by a signal has no exit status; -1 keeps it from passing for 0.
  status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  return saida;
}

}  // namespace

bool UnzipAceita(const std::filesystem::path& arquivoZip) {
  int status = 0;
  // Only status 0 counts, so an archive that unzip merely warns about is refused too. The messages
  // are captured and dropped to keep them out of the test's output.
  Executa("unzip -tqq " + Aspas(arquivoZip.string()) + " 2>&1", status);
  return status == 0;
}

std::vector<std::string> EntradasDoZip(const std::filesystem::path& arquivoZip) {
  int status = 0;
  const std::string saida = Executa("unzip -Z1 " + Aspas(arquivoZip.string()), status);
  if (status != 0) throw std::runtime_error("unzip -Z1 falhou: " + arquivoZip.string());
  std::vector<std::string> nomes;
  size_t inicio = 0;
  // Each name ends in a newline: "a\nb\n" gives a and b, with no empty name after the last.
  for (size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
    nomes.push_back(saida.substr(inicio, fim - inicio));
  return nomes;
}

uint64_t TamanhoDescompactado(const std::filesystem::path& arquivoZip) {
  int status = 0;
  // "1 file, 4296015879 bytes uncompressed, ..."
  const std::string saida = Executa("unzip -Zt " + Aspas(arquivoZip.string()), status);
  const size_t virgula = saida.find(", ");
  if (status != 0 || virgula == std::string::npos)
    throw std::runtime_error("unzip -Zt falhou: " + arquivoZip.string());
  // Skips the comma and the space; stoull then stops at the blank before "bytes", giving
  // 4296015879 for the line above.
  return std::stoull(saida.substr(virgula + 2));
}

std::string ConteudoDaEntrada(const std::filesystem::path& arquivoZip, const std::string& nome) {
  int status = 0;
  // Standard error is not joined in here, since a message would mix with the entry's bytes.
  std::string saida = Executa("unzip -p " + Aspas(arquivoZip.string()) + " " + Aspas(nome), status);
  if (status != 0) throw std::runtime_error("unzip -p falhou: " + arquivoZip.string());
  return saida;
}

namespace {

// Python reading the entry `sys.argv[2]` of `sys.argv[1]` through zipfile.
std::string ExecutaPython(const char* programa, const std::filesystem::path& arquivoZip,
                          const std::string& nome) {
  int status = 0;
  std::string saida = Executa(std::string("python3 -c ") + Aspas(programa) + " " +
                                  Aspas(arquivoZip.string()) + " " + Aspas(nome),
                              status);
  if (status != 0) throw std::runtime_error("zipfile falhou: " + arquivoZip.string());
  return saida;
}

}  // namespace

std::string ConteudoPeloPython(const std::filesystem::path& arquivoZip, const std::string& nome) {
  return ExecutaPython(
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
      arquivoZip, nome);
}

uint64_t BytesLidosPeloPython(const std::filesystem::path& arquivoZip, const std::string& nome) {
  // Reading 16 MiB at a time lets an entry of several gigabytes be counted without holding it in
  // memory.
  return std::stoull(
      ExecutaPython("import sys, zipfile\n"
                    "n = 0\n"
                    "with zipfile.ZipFile(sys.argv[1]).open(sys.argv[2]) as f:\n"
                    "    while b := f.read(1 << 24):\n"
                    "        n += len(b)\n"
                    "print(n)\n",
                    arquivoZip, nome));
}

std::vector<std::string> NomesNaPasta(const std::filesystem::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta))
    nomes.push_back(entrada.path().filename().string());
  // The directory iterator promises no order.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::string DadosDeTeste(size_t tamanho, unsigned semente) {
  static const char* const palavras[] = {"aluno ",  "turma ",      "nota ",  "Maria ", "José ",
                                         "2005.3 ", "frequência ", "série ", "média "};
  // The standard fixes this generator's sequence, and no distribution is used, since those may
  // differ between libraries.
  std::mt19937 sorte(semente);
  std::string dados;
  dados.reserve(tamanho);
  while (dados.size() < tamanho) {
    // From 64 to 4159 bytes; about one run in four is noise.
    const size_t corrida = 64 + sorte() % 4096;
    if (sorte() % 4 == 0) {
      for (size_t i = 0; i < corrida; ++i) dados += static_cast<char>(sorte());
    } else {
      const size_t fim = dados.size() + corrida;
      while (dados.size() < fim) dados += palavras[sorte() % std::size(palavras)];
    }
  }
  // The last run usually overshoots, so the excess is cut, even in the middle of a word or of a
  // UTF-8 character.
  dados.resize(tamanho);
  return dados;
}

}  // namespace tavo::teste
