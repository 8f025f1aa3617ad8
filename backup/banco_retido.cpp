#include "backup/banco_retido.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "nucleo/status_saida.h"
#include "platform/apaga_segredo.h"
#include "platform/falha.h"

extern char** environ;

namespace tavo {
namespace {

// The holder's connection may wait out a writer's lock twice, when it opens
// the file and when its transaction first reads, and derives the key once
// (well under a second): beyond that and a generous margin the holder is
// taken for stuck and killed.
std::chrono::seconds PrazoDaRetencao(std::chrono::seconds espera) {
  return 2 * espera + std::chrono::seconds(60);
}

constexpr char kPronto = 'P';
constexpr char kFalhou = 'F';
// The request's last field: check the held database, or only hold it.
// The same letter, sent alone once the holder is ready, is the word that
// begins the check.
constexpr char kVerifica = 'V';
constexpr char kSoRetem = 'R';

// The request's texts go once read: wiped, then emptied.
void Apaga(std::string& segredo) {
  ApagaSegredo(segredo);
  segredo.clear();
}

constexpr char kHex[] = "0123456789abcdef";

void AcrescentaHex(std::string& destino, const unsigned char* dados, size_t tamanho) {
  for (size_t i = 0; i < tamanho; ++i) {
    destino += kHex[dados[i] >> 4];
    destino += kHex[dados[i] & 0xF];
  }
}

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool LeHex(std::string_view texto, unsigned char* destino, size_t tamanho) {
  if (texto.size() != 2 * tamanho) return false;
  for (size_t i = 0; i < tamanho; ++i) {
    const int alto = ValorHex(texto[2 * i]), baixo = ValorHex(texto[2 * i + 1]);
    if (alto < 0 || baixo < 0) return false;
    destino[i] = static_cast<unsigned char>(alto << 4 | baixo);
  }
  return true;
}

bool EnviaTudo(int fd, const char* dados, size_t tamanho) {
  while (tamanho > 0) {
    const ssize_t n = ::send(fd, dados, tamanho, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dados += n;
    tamanho -= static_cast<size_t>(n);
  }
  return true;
}

// Reads the holder's answer until `completa` says it is whole, or the
// holder closes its end. False when the deadline passes first.
template <class Completa>
bool RecebeResposta(int fd, std::chrono::seconds prazo, std::string& resposta,
                    Completa&& completa) {
  const auto limite = std::chrono::steady_clock::now() + prazo;
  char bloco[4096];
  for (;;) {
    if (completa(resposta)) return true;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    const int r = ::poll(&pfd, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::recv(fd, bloco, sizeof bloco, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // closed: the answer is what came
    resposta.append(bloco, static_cast<size_t>(n));
  }
}

void EsperaFilho(pid_t filho) {
  while (::waitpid(filho, nullptr, 0) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void FalhaDaRetencao(const std::filesystem::path& banco, const std::string& motivo) {
  Levanta(numero::FalhaDoBanco, "Não foi possível manter o banco de dados '" + banco.string() +
                                    "' parado durante a cópia de segurança: " + motivo);
}

}  // namespace

BancoRetido BancoRetido::Inicia(const std::filesystem::path& executavel,
                                const std::filesystem::path& banco, const std::string& senha,
                                std::chrono::seconds espera, ChavesDoBanco* chaves,
                                Checagem checagem) {
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
    FalhaDaRetencao(banco, std::strerror(errno));

  // Only the holder's end goes over, as its standard input; nothing else of
  // this process (the update lock among it) is inherited.
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, par[1], STDIN_FILENO);
  const std::string programa = executavel.string();
  char* argv[] = {const_cast<char*>(programa.c_str()), const_cast<char*>(kOpcaoRetencao), nullptr};
  pid_t filho = -1;
  const int erro = ::posix_spawn(&filho, programa.c_str(), &acoes, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(par[1]);
  if (erro != 0) {
    ::close(par[0]);
    FalhaDaRetencao(banco, programa + ": " + std::strerror(erro));
  }
  BancoRetido retido(par[0], filho, banco, espera);
  retido.senha_ = senha;
  retido.chaves_ = chaves;
  retido.checagem_ = checagem;
  retido.verificado_ = checagem == Checagem::SoRetem;
  if (!chaves) retido.EnviaPedido();
  return retido;
}

void BancoRetido::EnviaPedido() {
  if (pedidoEnviado_) return;
  pedidoEnviado_ = true;
  std::string pedido = banco_.string();
  pedido += '\0';
  pedido += senha_;
  pedido += '\0';
  pedido += std::to_string(espera_.count());
  pedido += '\0';
  ChavesDoBanco::Sal sal{};
  ChavesDoBanco::Chave chave{};
  if (chaves_ && chaves_->Entrega(senha_, sal, chave)) {
    AcrescentaHex(pedido, sal.data(), sal.size());
    AcrescentaHex(pedido, chave.data(), chave.size());
  }
  ApagaSegredo(sal);
  ApagaSegredo(chave);
  pedido += '\0';
  pedido += checagem_ == Checagem::Verifica ? kVerifica : kSoRetem;
  pedido += '\0';
  Apaga(senha_);
  const bool enviado = EnviaTudo(canal_, pedido.data(), pedido.size());
  Apaga(pedido);
  if (!enviado) {
    ::kill(filho_, SIGKILL);
    FalhaDaRetencao(banco_, "o processo que a mantém não respondeu.");
  }
}

BancoRetido BancoRetido::Retem(const std::filesystem::path& executavel,
                               const std::filesystem::path& banco, const std::string& senha,
                               std::chrono::seconds espera) {
  BancoRetido retido = Inicia(executavel, banco, senha, espera);
  retido.EsperaPronto();
  return retido;
}

void BancoRetido::EsperaPronto() {
  if (pronto_) return;
  EnviaPedido();
  std::string resposta;
  const auto pronto = [](const std::string& r) { return !r.empty() && r[0] == kPronto; };
  if (!RecebeResposta(canal_, PrazoDaRetencao(espera_), resposta, pronto)) {
    ::kill(filho_, SIGKILL);
    FalhaDaRetencao(banco_, "o processo que a mantém não respondeu.");
  }
  if (pronto(resposta)) {
    pronto_ = true;
    recebido_ = resposta.substr(1);
    return;
  }

  // "F<number>\n<description>": the holder's own failure, as it met it.
  const size_t fimNumero = resposta.find('\n');
  if (resposta.size() < 2 || resposta[0] != kFalhou || fimNumero == std::string::npos)
    FalhaDaRetencao(banco_, "o processo que a mantém terminou sem abrir o banco.");
  int32_t numero = numero::FalhaDoBanco;
  try {
    numero = static_cast<int32_t>(std::stol(resposta.substr(1, fimNumero - 1)));
  } catch (const std::exception&) {
  }
  throw Falha(numero, resposta.substr(fimNumero + 1));
}

std::string BancoRetido::Verificacao() {
  EsperaPronto();
  if (!verificacaoPedida_) {
    verificacaoPedida_ = true;
    if (!EnviaTudo(canal_, &kVerifica, 1)) {
      ::kill(filho_, SIGKILL);
      FalhaDaRetencao(banco_, "o processo que a mantém não respondeu.");
    }
  }
  // The check reads every page once; a large database takes a while, so
  // the deadline is the holder's own and then some.
  const auto inteira = [](const std::string& r) { return r.find('\0') != std::string::npos; };
  if (!RecebeResposta(canal_, PrazoDaRetencao(espera_) * 10, recebido_, inteira) ||
      !inteira(recebido_)) {
    ::kill(filho_, SIGKILL);
    FalhaDaRetencao(banco_, "o processo que a mantém não terminou a verificação do banco.");
  }
  verificado_ = true;
  return recebido_.substr(0, recebido_.find('\0'));
}

BancoRetido::BancoRetido(BancoRetido&& outro) noexcept
    : canal_(std::exchange(outro.canal_, -1)),
      filho_(std::exchange(outro.filho_, -1)),
      banco_(std::move(outro.banco_)),
      espera_(outro.espera_),
      pronto_(outro.pronto_),
      verificado_(outro.verificado_),
      verificacaoPedida_(outro.verificacaoPedida_),
      recebido_(std::move(outro.recebido_)),
      pedidoEnviado_(outro.pedidoEnviado_),
      senha_(std::move(outro.senha_)),
      chaves_(outro.chaves_),
      checagem_(outro.checagem_) {}

void BancoRetido::Solta() {
  // A holder still opening the database, or still checking it, only reads:
  // stopping it at once loses nothing, and it may be waiting out a
  // writer's lock or reading a large file.
  if (filho_ > 0 && (!pronto_ || !verificado_)) ::kill(filho_, SIGKILL);
  if (canal_ >= 0) ::close(std::exchange(canal_, -1));
  if (filho_ > 0) EsperaFilho(std::exchange(filho_, -1));
  Apaga(senha_);
}

int AtendeRetencao(const RetemBanco& retem) {
  // Never outlive the program that asked: a holder left behind would keep
  // every writer of the school's database waiting.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);

  // The request: path, password, wait in seconds, the key (the salt and
  // the key in hexadecimal, or nothing) and whether to check, each ended by
  // a NUL.
  constexpr size_t kCampos = 5;
  std::string pedido;
  char bloco[4096];
  while (static_cast<size_t>(std::count(pedido.begin(), pedido.end(), '\0')) < kCampos) {
    const ssize_t n = ::read(STDIN_FILENO, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Apaga(pedido);
      return kStatusFalha;  // the program is gone
    }
    pedido.append(bloco, static_cast<size_t>(n));
  }
  const size_t fimCaminho = pedido.find('\0');
  const size_t fimSenha = pedido.find('\0', fimCaminho + 1);
  const size_t fimEspera = pedido.find('\0', fimSenha + 1);
  const std::filesystem::path banco = pedido.substr(0, fimCaminho);
  std::string senha = pedido.substr(fimCaminho + 1, fimSenha - fimCaminho - 1);
  const std::string textoEspera = pedido.substr(fimSenha + 1, fimEspera - fimSenha - 1);
  const size_t fimChave = pedido.find('\0', fimEspera + 1);
  const std::string_view textoChecagem =
      std::string_view(pedido).substr(fimChave + 1, pedido.find('\0', fimChave + 1) - fimChave - 1);
  const bool verifica = textoChecagem == std::string_view(&kVerifica, 1);
  const bool soRetem = textoChecagem == std::string_view(&kSoRetem, 1);
  ChaveEntregue chave;
  const std::string_view textoChave =
      std::string_view(pedido).substr(fimEspera + 1, fimChave - fimEspera - 1);
  if (!textoChave.empty()) {
    const size_t tamanhoSal = 2 * chave.sal.size();
    chave.tem = LeHex(textoChave.substr(0, tamanhoSal), chave.sal.data(), chave.sal.size()) &&
                LeHex(textoChave.substr(tamanhoSal), chave.chave.data(), chave.chave.size());
  }
  Apaga(pedido);
  long long segundos = -1;
  const auto [fim, erro] =
      std::from_chars(textoEspera.data(), textoEspera.data() + textoEspera.size(), segundos);
  const auto apagaChave = [&chave] {
    ApagaSegredo(chave.sal);
    ApagaSegredo(chave.chave);
  };
  if (erro != std::errc() || fim != textoEspera.data() + textoEspera.size() || segundos < 0 ||
      (!verifica && !soRetem)) {
    Apaga(senha);
    apagaChave();
    return kStatusFalha;  // not a request of this program
  }

  BancoSeguro seguro;
  std::string resposta;
  try {
    seguro = retem(banco, senha, std::chrono::seconds(segundos), chave);
    resposta = std::string(1, kPronto);
  } catch (const Falha& falha) {
    resposta = kFalhou + std::to_string(falha.numero()) + "\n" + falha.descricao();
  } catch (const std::exception& e) {
    resposta = kFalhou + std::to_string(numero::FalhaDoBanco) + "\n" + e.what();
  }
  Apaga(senha);
  apagaChave();
  if (!EnviaTudo(STDIN_FILENO, resposta.data(), resposta.size())) return kStatusFalha;
  if (!seguro.solta) return kStatusFalha;

  // The check, on the program's word, once its archive of the same held
  // state is in place; the program may also let go before it asks. A
  // check that cannot run says why in place of its findings.
  bool pedida = false;
  while (verifica && !pedida) {
    char palavra;
    const ssize_t n = ::read(STDIN_FILENO, &palavra, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      seguro.solta();
      return kStatusSucesso;
    }
    pedida = palavra == kVerifica;
  }
  if (pedida) {
    std::string achados;
    try {
      achados = seguro.verifica();
    } catch (const Falha& falha) {
      achados = falha.descricao();
    } catch (const std::exception& e) {
      achados = e.what();
    }
    std::replace(achados.begin(), achados.end(), '\0', ' ');
    achados += '\0';
    if (!EnviaTudo(STDIN_FILENO, achados.data(), achados.size())) return kStatusFalha;
  }

  // Held until the program closes its end, or dies.
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, bloco, sizeof bloco);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  seguro.solta();
  return kStatusSucesso;
}

}  // namespace tavo
