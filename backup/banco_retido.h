#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/banco_chaves.h"

namespace tavo {

// The database file held still while the backup archives it: another
// process keeps a read transaction open on it, so every writer waits in its
// busy handler and a hot journal beside the file is resolved before the
// first byte is read. The archive then holds one consistent state of the
// database, whatever the web application does meanwhile.
//
// The transaction lives in a process of its own, not in this one: the
// engine's locks are fcntl locks, owned by the process, and closing any
// descriptor of the file in this process (the compression kit, loaded here,
// opens and closes it) would drop them all without a word.
//
// The holder is this program started again with kOpcaoRetencao. It is
// handed the database's host path, the password, the lock wait and, when
// this process already derived it, the raw key through a socket, never
// through its arguments or environment; it dies with this process
// (PR_SET_PDEATHSIG), and lets go when the socket closes.
//
// In WAL mode the held state is one in which the main file alone is the
// whole database: the holder first has every frame of the -wal copied into
// it, with the writers stopped for that moment, and then holds a snapshot
// for which the engine lets no checkpoint write into the main file. Every
// transaction committed before the hold is in the file the kit archives,
// and the file stays still while it does; writers go on into the -wal.
class BancoRetido {
 public:
  // What the holder does once it holds the database: checks it when the
  // caller asks (the backup, once its archive is in place), or only keeps
  // it still, for a caller that has just checked it itself and would not
  // read the answer (the rehearsal, after the check it prints first).
  enum class Checagem { Verifica, SoRetem };

  // Starts `executavel` as the holder of `banco` (host path); its
  // connection waits up to `espera` for another program's lock, as the
  // program's own do. Without `chaves` the request goes at once and the
  // holder derives the key itself while the caller goes on. With them the
  // request waits for EsperaPronto, so that the caller's own first
  // connection derives the key meanwhile and the holder is handed it
  // (wiped on both sides after use): one derivation per run. Fails with
  // -2147467259 when the holder cannot be started.
  static BancoRetido Inicia(const std::filesystem::path& executavel,
                            const std::filesystem::path& banco, const std::string& senha,
                            std::chrono::seconds espera, ChavesDoBanco* chaves = nullptr,
                            Checagem checagem = Checagem::Verifica);

  // Sends the request if it has not gone yet, with the key `chaves` keep
  // for the password by now, if any.
  // Waits until the holder holds the read transaction. Fails with the
  // holder's own failure (a database that cannot be opened, a lock held
  // longer than the wait), or with -2147467259 when it gives no answer in
  // far longer than its waits can take.
  void EsperaPronto();

  // What `PRAGMA quick_check` found in the database as it is held, "ok"
  // when nothing: it looks at exactly what the archive holds. The holder
  // begins the check at this call, not when it is ready: on a machine with
  // few processors a check beside the archive takes them from the kit's
  // threads, which the backup waits for, whereas the caller goes on with
  // work of its own (the copy of the web files) while this call waits on a
  // thread of its own. Waits for the answer; fails like EsperaPronto when
  // the holder gives none. Call on a holder started with
  // Checagem::Verifica; waits for EsperaPronto first.
  std::string Verificacao();

  // Both at once.
  static BancoRetido Retem(const std::filesystem::path& executavel,
                           const std::filesystem::path& banco, const std::string& senha,
                           std::chrono::seconds espera);

  BancoRetido(BancoRetido&& outro) noexcept;
  BancoRetido& operator=(BancoRetido&&) = delete;
  BancoRetido(const BancoRetido&) = delete;
  BancoRetido& operator=(const BancoRetido&) = delete;
  // Lets go: the holder ends its transaction and exits; one not yet ready,
  // or still checking, is stopped at once. Nothing is left running.
  void Solta();
  ~BancoRetido() { Solta(); }

 private:
  BancoRetido(int canal, pid_t filho, std::filesystem::path banco, std::chrono::seconds espera)
      : canal_(canal), filho_(filho), banco_(std::move(banco)), espera_(espera) {}
  void EnviaPedido();
  int canal_ = -1;
  pid_t filho_ = -1;
  std::filesystem::path banco_;
  std::chrono::seconds espera_;
  bool pronto_ = false;
  // Whether the holder's check has ended, or was never asked for.
  bool verificado_ = false;
  // Whether the holder was told to begin its check.
  bool verificacaoPedida_ = false;
  // What came from the holder past its ready signal.
  std::string recebido_;
  // The request not sent yet: the password, wiped once it went.
  bool pedidoEnviado_ = false;
  std::string senha_;
  ChavesDoBanco* chaves_ = nullptr;
  Checagem checagem_ = Checagem::Verifica;
};

// The hidden option that makes the program the holder.
inline constexpr const char* kOpcaoRetencao = "--interno-retem-banco";

// The holder's side, run by the program started with kOpcaoRetencao, its
// standard input being the socket. Reads the request and calls `retem` with
// the host path, the password, the lock wait and the key handed over (its
// `tem` false when none came): it keeps that key, opens the database and
// holds a read transaction, giving back how to check the held database and
// how to let go of it. Then it reports ready; unless the request asked it
// only to hold, it waits for the program's word to check, checks and sends
// what the check found; and it waits until the socket closes (the program
// is done, or it died), which before the word lets go unchecked. A Falha
// from `retem` is handed back to the waiting program.
// Returns the exit status.
struct BancoSeguro {
  std::function<std::string()> verifica;
  std::function<void()> solta;
};
struct ChaveEntregue {
  bool tem = false;
  ChavesDoBanco::Sal sal{};
  ChavesDoBanco::Chave chave{};
};
using RetemBanco =
    std::function<BancoSeguro(const std::filesystem::path& banco, const std::string& senha,
                              std::chrono::seconds espera, const ChaveEntregue& chave)>;
int AtendeRetencao(const RetemBanco& retem);

}  // namespace tavo
