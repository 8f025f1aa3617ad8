#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace tavo {

// The raw keys of this run's database files, so that the slow derivation of
// a key from the password runs once per file and password, not once per
// connection. A key is derived the way the engine derives it from a
// passphrase by default (PBKDF2-HMAC-SHA1 over the password with the file's
// salt, 64,000 rounds, 32 bytes), and the connection hands it to the engine
// as a raw key.
//
// One file and password are kept at a time; the key lives only in memory and
// is wiped when another takes its place and when this object ends. Neither
// the key nor the password is ever part of any text this object gives out,
// save the key text written into the caller's buffer.
class ChavesDoBanco {
 public:
  static constexpr size_t kTamanhoSal = 16;
  using Sal = std::array<unsigned char, kTamanhoSal>;
  // "x'" + 64 hex digits + "'", the form the engine takes as a raw key.
  static constexpr size_t kTamanhoTextoChave = 67;
  using TextoChave = std::array<char, kTamanhoTextoChave>;

  ChavesDoBanco() = default;
  ~ChavesDoBanco();
  ChavesDoBanco(const ChavesDoBanco&) = delete;
  ChavesDoBanco& operator=(const ChavesDoBanco&) = delete;

  // Writes the raw key for a file with this salt and this password into
  // `destino`, deriving it unless it is kept. False when the engine refused
  // that key before (the file was made with other settings): that file then
  // opens with the passphrase. The caller wipes `destino` after use.
  bool ChaveBruta(const Sal& sal, std::string_view senha, TextoChave& destino);

  // The engine refused the raw key for this salt and password; from now on
  // the file opens with the passphrase.
  void Recusada(const Sal& sal, std::string_view senha);

  using Chave = std::array<unsigned char, 32>;
  // The key kept for this password and the salt it belongs to, so that
  // another process of this run (the holder of the database during the
  // backup) is spared a derivation of its own. False when none is kept for
  // this password or the engine refused it. The caller wipes both after
  // use.
  bool Entrega(std::string_view senha, Sal& sal, Chave& chave) const;
  // Keeps a key handed over by another process of this run, as if it had
  // been derived here for this salt and password.
  void Recebe(const Sal& sal, std::string_view senha, const Chave& chave);

  // How many keys were derived so far, for the tests.
  int Derivacoes() const;
  // How many raw keys the engine refused so far, for the tests.
  int Recusas() const;

 private:
  using Resumo = std::array<unsigned char, 32>;
  static Resumo ResumoDaSenha(std::string_view senha);
  bool EhAGuardada(const Sal& sal, const Resumo& resumo) const;
  void Esquece();

  mutable std::mutex trava_;
  bool guardada_ = false;
  bool recusada_ = false;
  Sal sal_{};
  // The password is recognised by its SHA-256, so no copy of it is kept.
  Resumo resumoDaSenha_{};
  Chave chave_{};
  int derivacoes_ = 0;
  int recusas_ = 0;
};

}  // namespace tavo
