/*
 * Reads the kernel's I/O counters from /proc/self/io and parses one total from the text, giving
 * nothing if any step fails.
 */
#include "platform/leituras_do_processo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavo {

std::optional<uint64_t> BytesLidosPeloProcesso() {
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char texto[512];
  ssize_t n;
  do {
    n = ::read(fd, texto, sizeof texto - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  texto[n] = '\0';
  // Its first line, "rchar: N", counts what every read call returned.
  const char* rchar = std::strstr(texto, "rchar:");
  if (!rchar) return std::nullopt;
  char* fim = nullptr;
  const unsigned long long valor = std::strtoull(rchar + 6, &fim, 10);
  // strtoull leaves fim at its start when it finds no digits, which must not pass for a count of
  // zero.
  if (fim == rchar + 6) return std::nullopt;
  return static_cast<uint64_t>(valor);
}

}  // namespace tavo
