#include "platform/configuracao.h"

#include <ini.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

constexpr char kArquivoPadrao[] = "/etc/atualizatavo/atualizatavo.ini";
constexpr char kSenhaPadrao[] = "BALDUQRINO";
// The longest wait for another program's lock on the database: an hour.
constexpr long long kEsperaMaxima = 3600;

// What one reading of the file gathers. inih is handed whole lines by
// LeLinha, which counts them, so that each failure names its own line, and
// checks the section headers itself, since inih says nothing of a section
// that holds no key.
//
// The password's line is read here too and inih only sees its key: inih's
// inline comments (" ;") and its longest line are fixed when the library is
// built, and either would change a password that holds them. Its value is
// the password as ValorDaSenha reads it.
struct Leitura {
  std::FILE* arquivo = nullptr;
  Configuracao* configuracao = nullptr;
  int linha = 0;
  int linhaDoErro = 0;
  std::string motivo;
  int erroDeLeitura = 0;
  std::set<std::string> vistas;
  std::string secao;
  std::string senha;
  char* texto = nullptr;
  size_t capacidade = 0;

  // Only the first failure is kept. A reason never quotes a value or a
  // whole line: either could be the password.
  void Erro(int n, std::string porque) {
    if (linhaDoErro == 0 || n < linhaDoErro) {
      linhaDoErro = n;
      motivo = std::move(porque);
    }
  }
};

bool Branco(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SemBrancos(std::string_view v) {
  while (!v.empty() && Branco(v.front())) v.remove_prefix(1);
  while (!v.empty() && Branco(v.back())) v.remove_suffix(1);
  return v;
}

// The password as written after "senha =": the blanks around it are the
// file's layout, every other character is the password's, ";" and "#"
// included. A password that begins or ends with a blank or a double quote
// is written between double quotes, which are not part of it; a value in
// quotes whose text inside neither begins nor ends with one of those is
// taken whole, quotes and all, as it always was.
std::string ValorDaSenha(std::string_view valor) {
  valor = SemBrancos(valor);
  if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') {
    const std::string_view dentro = valor.substr(1, valor.size() - 2);
    const auto especial = [](char c) { return Branco(c) || c == '"'; };
    if (!dentro.empty() && (especial(dentro.front()) || especial(dentro.back())))
      return std::string(dentro);
  }
  return std::string(valor);
}

// The key of a "key = value" line as inih splits it, at its first "=" or
// ":"; empty for any other line.
std::string_view ChaveDaLinha(std::string_view linha, size_t& separador) {
  separador = linha.find_first_of("=:");
  if (separador == std::string_view::npos) return {};
  return SemBrancos(linha.substr(0, separador));
}

bool SecaoConhecida(std::string_view nome) {
  return IgualSemCaixa(nome, "banco") || IgualSemCaixa(nome, "unidades") ||
         IgualSemCaixa(nome, "copias");
}

char* LeLinha(char* destino, int tamanho, void* fluxo) {
  Leitura& l = *static_cast<Leitura*>(fluxo);
  errno = 0;
  ssize_t n = ::getline(&l.texto, &l.capacidade, l.arquivo);
  if (n < 0) {
    if (std::ferror(l.arquivo)) l.erroDeLeitura = errno ? errno : EIO;
    return nullptr;
  }
  ++l.linha;
  std::string_view linha(l.texto, static_cast<size_t>(n));
  if (l.linha == 1 && linha.substr(0, 3) == "\xEF\xBB\xBF") linha.remove_prefix(3);
  // Leading blanks go here, or inih would take an indented line for the
  // continuation of the value above it.
  while (!linha.empty() && (linha.front() == ' ' || linha.front() == '\t')) linha.remove_prefix(1);
  size_t separador = 0;
  const std::string_view chave = ChaveDaLinha(linha, separador);
  if (linha.find('\0') != std::string_view::npos) {
    l.Erro(l.linha, "linha ilegível");
    linha = "\n";
  } else if (IgualSemCaixa(l.secao, "banco") && IgualSemCaixa(chave, "senha") &&
             chave.size() + 3 < static_cast<size_t>(tamanho)) {
    std::string_view valor = linha.substr(separador + 1);
    if (!valor.empty() && valor.back() == '\n') valor.remove_suffix(1);
    if (!valor.empty() && valor.back() == '\r') valor.remove_suffix(1);
    l.senha = ValorDaSenha(valor);
    // inih still sees the key, so a repeated one is told like any other.
    std::memcpy(destino, chave.data(), chave.size());
    std::memcpy(destino + chave.size(), "=\n", 3);
    return destino;
  } else if (linha.size() + 1 > static_cast<size_t>(tamanho)) {
    l.Erro(l.linha, "linha longa demais");
    linha = "\n";
  } else if (!linha.empty() && linha.front() == '[') {
    size_t fim = linha.find(']');
    if (fim != std::string_view::npos) {
      l.secao = std::string(linha.substr(1, fim - 1));
      if (!SecaoConhecida(l.secao)) l.Erro(l.linha, "seção desconhecida '" + l.secao + "'");
    }
  }
  std::memcpy(destino, linha.data(), linha.size());
  destino[linha.size()] = '\0';
  return destino;
}

void DefineUnidade(Leitura& l, const std::string& chave, const std::string& valor) {
  char letra = chave.size() == 1 ? chave[0] : '\0';
  if (letra >= 'a' && letra <= 'z') letra = static_cast<char>(letra - 'a' + 'A');
  if (letra == 'Z') return l.Erro(l.linha, "a unidade Z é sempre a raiz do sistema");
  if (letra < 'A' || letra > 'Y') return l.Erro(l.linha, "chave desconhecida '" + chave + "'");
  const std::string u = std::string(1, letra) + ":";
  std::filesystem::path pasta(valor);
  if (!pasta.is_absolute())
    return l.Erro(l.linha,
                  "a pasta da unidade " + u + " não é um caminho absoluto: '" + valor + "'");
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec))
    return l.Erro(l.linha, "a pasta da unidade " + u + " não existe: '" + valor + "'");
  l.configuracao->unidades.Define(letra, pasta);
}

// Whole seconds only, digits and nothing else: a sign, a fraction or a
// unit would leave the operator guessing how long the program waits.
void DefineEspera(Leitura& l, const std::string& chave, const std::string& valor) {
  long long segundos = -1;
  const char* fim = valor.data() + valor.size();
  auto [ate, erro] = std::from_chars(valor.data(), fim, segundos);
  const bool soDigitos =
      !valor.empty() && valor.find_first_not_of("0123456789") == std::string::npos;
  if (!soDigitos || erro != std::errc() || ate != fim || segundos > kEsperaMaxima)
    return l.Erro(l.linha, chave + " deve ser um número inteiro de segundos, de 0 a " +
                               std::to_string(kEsperaMaxima) + ": '" + valor + "'");
  l.configuracao->esperaBanco = std::chrono::seconds(segundos);
}

// How many backups to keep: a whole number from 1 up, digits only.
void DefineCopiasAManter(Leitura& l, const std::string& chave, const std::string& valor) {
  unsigned long long n = 0;
  const char* fim = valor.data() + valor.size();
  auto [ate, erro] = std::from_chars(valor.data(), fim, n);
  const bool soDigitos =
      !valor.empty() && valor.find_first_not_of("0123456789") == std::string::npos;
  if (!soDigitos || erro != std::errc() || ate != fim || n == 0 || n > 100000)
    return l.Erro(l.linha,
                  chave + " deve ser um número inteiro de cópias, de 1 a 100000: '" + valor + "'");
  l.configuracao->copiasAManter = static_cast<unsigned>(n);
}

int LePar(void* usuario, const char* secao, const char* nome, const char* valor) {
  Leitura& l = *static_cast<Leitura*>(usuario);
  const std::string chave(nome);
  if (!l.vistas.insert(UCase(secao) + '\n' + UCase(chave)).second) {
    l.Erro(l.linha, "chave repetida '" + chave + "'");
  } else if (IgualSemCaixa(secao, "banco")) {
    if (IgualSemCaixa(chave, "senha"))
      l.configuracao->senhaBanco = l.senha;
    else if (IgualSemCaixa(chave, "espera_segundos"))
      DefineEspera(l, chave, valor);
    else
      l.Erro(l.linha, "chave desconhecida '" + chave + "'");
  } else if (IgualSemCaixa(secao, "unidades")) {
    DefineUnidade(l, chave, valor);
  } else if (IgualSemCaixa(secao, "copias")) {
    if (IgualSemCaixa(chave, "manter"))
      DefineCopiasAManter(l, chave, valor);
    else
      l.Erro(l.linha, "chave desconhecida '" + chave + "'");
  } else if (*secao == '\0') {
    l.Erro(l.linha, "chave fora de uma seção '" + chave + "'");
  }
  // An unknown section was reported at its header already.
  return 1;
}

[[noreturn]] void Ilegivel(const std::string& arquivo, int erro) {
  Levanta(numero::ErroDeAcesso, "Erro de acesso ao caminho/arquivo: a configuração " + arquivo +
                                    " não pôde ser lida (" + std::strerror(erro) + ")");
}

}  // namespace

std::string ArquivoDeConfiguracao() {
  const char* nome = std::getenv("ATUALIZATAVO_CONFIG");
  return nome && *nome ? nome : kArquivoPadrao;
}

Configuracao LeConfiguracaoDoAmbiente() {
  const char* nome = std::getenv("ATUALIZATAVO_CONFIG");
  return LeConfiguracao(ArquivoDeConfiguracao(), nome && *nome);
}

Configuracao LeConfiguracao(const std::string& arquivo, bool deveExistir) {
  Configuracao c;
  c.senhaBanco = kSenhaPadrao;
  struct stat estado;
  if (::stat(arquivo.c_str(), &estado) != 0) {
    if (errno == ENOENT && !deveExistir) return c;
    if (errno == ENOENT)
      Levanta(numero::ArquivoNaoEncontrado, "Arquivo não encontrado: a configuração " + arquivo +
                                                ", indicada por ATUALIZATAVO_CONFIG, não existe");
    Ilegivel(arquivo, errno);
  }
  if (!S_ISREG(estado.st_mode)) Ilegivel(arquivo, S_ISDIR(estado.st_mode) ? EISDIR : EINVAL);
  std::FILE* f = std::fopen(arquivo.c_str(), "re");
  if (!f) Ilegivel(arquivo, errno);

  Leitura l;
  l.arquivo = f;
  l.configuracao = &c;
  int r = ini_parse_stream(LeLinha, &l, LePar, &l);
  std::fclose(f);
  std::free(l.texto);
  if (l.erroDeLeitura) Ilegivel(arquivo, l.erroDeLeitura);
  if (r == -2) throw std::bad_alloc();
  if (r > 0) l.Erro(r, "linha malformada");
  if (l.linhaDoErro > 0)
    Levanta(numero::TiposIncompativeis, "Configuração inválida em " + arquivo + ", linha " +
                                            std::to_string(l.linhaDoErro) + ": " + l.motivo);
  return c;
}

}  // namespace tavo
