/* Loaded into the program under test (LD_PRELOAD): every derivation of a
   key from a password, the program's own and the engine's, is written as
   one line "PROGRAM ROUNDS" to the file TAVO_CONTA_DERIVACOES names, then
   done as always. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int Derivacao(const char*, int, const unsigned char*, int, int, int, unsigned char*);

int PKCS5_PBKDF2_HMAC_SHA1(const char* senha, int tamanhoSenha, const unsigned char* sal,
                           int tamanhoSal, int rodadas, int tamanhoChave, unsigned char* chave) {
  Derivacao* real = (Derivacao*)dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC_SHA1");
  const char* registro = getenv("TAVO_CONTA_DERIVACOES");
  if (registro) {
    char linha[600] = {0};
    char comando[512] = {0};
    int fd = open("/proc/self/cmdline", O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, comando, sizeof comando - 1) : 0;
    if (fd >= 0) close(fd);
    for (ssize_t i = 0; i + 1 < n; ++i)
      if (comando[i] == '\0') comando[i] = ' ';
    const int tamanho = snprintf(linha, sizeof linha, "%s %d\n", comando, rodadas);
    fd = open(registro, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, linha, (size_t)tamanho) < 0) {
      }
      close(fd);
    }
  }
  return real(senha, tamanhoSenha, sal, tamanhoSal, rodadas, tamanhoChave, chave);
}
