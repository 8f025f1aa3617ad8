/*
 * Keeps one derived key in memory with its salt and a digest of its password, so that asking again
 * for the same pair skips the slow derivation. The public calls digest the password first, then
 * take the lock and compare against that single slot; another pair replaces it. A refused pair
 * stays marked, and Entrega and Recebe carry a key out of and into the slot.
 */
#include "platform/banco_chaves.h"

#include <openssl/evp.h>

#include <new>

#include "platform/apaga_segredo.h"

namespace tavo {
namespace {

// The engine's defaults for a key derived from a passphrase.
constexpr int kRodadas = 64000;

}  // namespace

ChavesDoBanco::~ChavesDoBanco() {
  Esquece();
}

// Takes no lock: callers already hold the non-recursive mutex, so locking here would deadlock. The
// counters survive.
void ChavesDoBanco::Esquece() {
  ApagaSegredo(chave_);
  ApagaSegredo(resumoDaSenha_);
  ApagaSegredo(sal_);
  guardada_ = false;
  recusada_ = false;
}

ChavesDoBanco::Resumo ChavesDoBanco::ResumoDaSenha(std::string_view senha) {
  Resumo r{};
  unsigned int tamanho = 0;
  if (EVP_Digest(senha.data(), senha.size(), r.data(), &tamanho, EVP_sha256(), nullptr) != 1 ||
      tamanho != r.size())
    throw std::bad_alloc();
  return r;
}

bool ChavesDoBanco::EhAGuardada(const Sal& sal, const Resumo& resumo) const {
  return guardada_ && CRYPTO_memcmp(sal.data(), sal_.data(), sal.size()) == 0 &&
         CRYPTO_memcmp(resumo.data(), resumoDaSenha_.data(), resumo.size()) == 0;
}

// False means this pair was refused before. Otherwise writes x'...' without a terminator: n key
// bytes take 2n + 3 characters, 0xA7 becoming "a7".
bool ChavesDoBanco::ChaveBruta(const Sal& sal, std::string_view senha, TextoChave& destino) {
  Resumo resumo = ResumoDaSenha(senha);
  std::lock_guard<std::mutex> trava(trava_);
  if (!EhAGuardada(sal, resumo)) {
    // Clears the old refusal too, and leaves the slot empty if the derivation fails.
    Esquece();
    if (PKCS5_PBKDF2_HMAC_SHA1(senha.data(), static_cast<int>(senha.size()), sal.data(),
                               static_cast<int>(sal.size()), kRodadas,
                               static_cast<int>(chave_.size()), chave_.data()) != 1) {
      ApagaSegredo(resumo);
      throw std::bad_alloc();
    }
    ++derivacoes_;
    sal_ = sal;
    resumoDaSenha_ = resumo;
    guardada_ = true;
  }
  ApagaSegredo(resumo);
  if (recusada_) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  size_t k = 0;
  destino[k++] = 'x';
  destino[k++] = '\'';
  for (unsigned char b : chave_) {
    destino[k++] = kHex[b >> 4];
    destino[k++] = kHex[b & 0xF];
  }
  destino[k++] = '\'';
  return true;
}

void ChavesDoBanco::Recusada(const Sal& sal, std::string_view senha) {
  Resumo resumo = ResumoDaSenha(senha);
  std::lock_guard<std::mutex> trava(trava_);
  // A refusal that arrives after the slot took another pair is ignored.
  if (EhAGuardada(sal, resumo)) {
    // The key is of no use; only the mark stays.
    ApagaSegredo(chave_);
    recusada_ = true;
    ++recusas_;
  }
  ApagaSegredo(resumo);
}

// Matches by password alone, since the salt is an output; on false neither output is touched.
bool ChavesDoBanco::Entrega(std::string_view senha, Sal& sal, Chave& chave) const {
  Resumo resumo = ResumoDaSenha(senha);
  std::lock_guard<std::mutex> trava(trava_);
  const bool temChave = guardada_ && !recusada_ &&
                        CRYPTO_memcmp(resumo.data(), resumoDaSenha_.data(), resumo.size()) == 0;
  ApagaSegredo(resumo);
  if (!temChave) return false;
  sal = sal_;
  chave = chave_;
  return true;
}

void ChavesDoBanco::Recebe(const Sal& sal, std::string_view senha, const Chave& chave) {
  Resumo resumo = ResumoDaSenha(senha);
  std::lock_guard<std::mutex> trava(trava_);
  // Drops any refusal mark, so the received key is usable at once; it does not count as a
  // derivation.
  Esquece();
  sal_ = sal;
  resumoDaSenha_ = resumo;
  chave_ = chave;
  guardada_ = true;
  ApagaSegredo(resumo);
}

int ChavesDoBanco::Recusas() const {
  std::lock_guard<std::mutex> trava(trava_);
  return recusas_;
}

int ChavesDoBanco::Derivacoes() const {
  std::lock_guard<std::mutex> trava(trava_);
  return derivacoes_;
}

}  // namespace tavo
