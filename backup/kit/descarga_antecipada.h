#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tavo::kit {

// Flushes a file being written to disk while it is still being written, a
// batch of megabytes at a time on a thread of its own, so that the flush
// that makes the finished file durable finds almost nothing left to do.
// Handing the pages to the disk is not enough for that: the disk (or what
// stands for it) keeps them in a cache of its own until it is told to
// flush, and that flush costs in proportion to what it holds. Each batch
// therefore ends with a full fdatasync.
//
// These flushes only bring the final one forward; the final flush is still
// the caller's. An error they meet is kept and must fail the file: once a
// flush has reported a write error, a later one may no longer report it.
class DescargaAntecipada {
 public:
  explicit DescargaAntecipada(int fd);
  // Waits for the flush in progress, if any.
  ~DescargaAntecipada();
  DescargaAntecipada(const DescargaAntecipada&) = delete;
  DescargaAntecipada& operator=(const DescargaAntecipada&) = delete;

  // The bytes before `ate` are written. Cheap: called on every write.
  void Escrito(uint64_t ate);

  // Stops after the flush in progress; returns the first errno a flush met,
  // or 0.
  int Termina();

 private:
  void Trabalha();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable mudou_;
  uint64_t escrito_ = 0;
  uint64_t pedido_ = 0;  // the next flush starts once escrito_ reaches this
  bool parar_ = false;
  int erro_ = 0;
  std::thread linha_;
};

}  // namespace tavo::kit
