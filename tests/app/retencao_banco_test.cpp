#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "backup/banco_retido.h"
#include "tests/falhas/processo_em_curso.h"
#include "tests/support/banco_de_teste.h"
#include "tests/support/pasta_temporaria.h"

namespace fs = std::filesystem;

namespace tavo {
namespace {

// Bytes the process has read through its system calls (/proc/PID/io), the
// database's pages among them.
uint64_t BytesLidos(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string chave;
  uint64_t valor = 0;
  while (io >> chave >> valor)
    if (chave == "rchar:") return valor;
  return 0;
}

// Whether the process sits in a read of its standard input: the holder's
// socket, where it waits for the program.
bool LendoEntrada(pid_t pid) {
  std::ifstream chamada("/proc/" + std::to_string(pid) + "/syscall");
  std::string numero, descritor;
  chamada >> numero >> descritor;
  return numero == "0" && descritor == "0x0";
}

// The holder checks the database only when the program asks, once its
// archive is in place: until then it holds the database and reads none of
// it, so that on a machine with few processors the check takes none from
// the archive. Asked, it reads every page and says what it found, on a
// sound database and on a damaged one alike; let go, it is gone.
TEST(RetencaoDoBanco, VerificaSoQuandoOProgramaPedeEDizOQueAchou) {
  struct Caso {
    const char* nome;
    bool danificado;
  };
  for (const Caso& caso : {Caso{"íntegro", false}, Caso{"danificado", true}}) {
    SCOPED_TRACE(caso.nome);
    teste::PastaTemporaria pasta;
    const fs::path banco = pasta / "QUEL_DAT.mdb";
    teste::CriaBanco(banco, teste::kSenhaDeTeste,
                     "create table alunos (n integer primary key, foto blob);"
                     "with recursive c(n) as (select 1 union all select n + 1 from c"
                     " where n < 4000) insert into alunos select n, randomblob(900) from c;");
    const uintmax_t tamanho = fs::file_size(banco);
    if (caso.danificado) {
      std::fstream f(banco, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(tamanho / 2 / 1024 * 1024 + 100));
      f.write(std::string(600, '\x5A').data(), 600);
    }
    const std::string antes = teste::LeArquivo(banco);

    BancoRetido parado =
        BancoRetido::Inicia("/proc/self/exe", banco, teste::kSenhaDeTeste, std::chrono::seconds(1));
    parado.EsperaPronto();
    const pid_t retentor = teste::RetentorDe(::getpid());
    ASSERT_GT(retentor, 0);
    ASSERT_TRUE(teste::Aguarda([&] { return LendoEntrada(retentor); }, std::chrono::seconds(60)))
        << "the holder never waited for the program";
    EXPECT_LT(BytesLidos(retentor), tamanho / 4) << "the holder checked before it was asked";

    const std::string achados = parado.Verificacao();
    EXPECT_EQ(achados == "ok", !caso.danificado) << achados;
    // What a damaged page stops may leave the rest unread.
    if (!caso.danificado) {
      EXPECT_GE(BytesLidos(retentor), tamanho / 2) << "the check read the database";
    }
    parado.Solta();
    EXPECT_FALSE(teste::Vivo(retentor));
    EXPECT_TRUE(teste::LeArquivo(banco) == antes);
  }
}

}  // namespace
}  // namespace tavo
