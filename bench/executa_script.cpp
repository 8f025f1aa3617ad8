// Driver for bench/script_versao.sh.
//
//   executa_script_bench gera-lotes SCRIPT SQL LOTES LINHAS
//     writes the version script SCRIPT: LOTES batches, each one
//     transaction of LINHAS + 1 inserts over LINHAS lines and closed by a
//     GO line; SQL gets the same statements for the sqlcipher shell.
//   executa_script_bench gera-lotes-simples SCRIPT COMO_ANTES LOTES LINHAS
//     writes the version script SCRIPT: LOTES batches of LINHAS inserts
//     with no transaction of their own, each closed by a GO line, which
//     the runner applies in one transaction with the version; COMO_ANTES
//     gets the same batches after a first one that ends a transaction
//     itself ("begin; commit;"), so that the runner commits each batch on
//     its own, as it did before versions were atomic.
//   executa_script_bench gera-lote-unico SCRIPT SQL INSTRUCOES
//     writes the version script SCRIPT: one batch of INSTRUCOES inserts,
//     one a line, and a GO line; SQL gets the same statements between
//     BEGIN and COMMIT for the sqlcipher shell (one transaction each).
//   executa_script_bench gera-comentarios SCRIPT MEGABYTES
//     writes a script of about MEGABYTES MB, comment lines with a small
//     batch every thousand lines.
//   executa_script_bench chave
//     writes the PRAGMA key statement for the configured database password
//     into a pipe, for the shell; it refuses to write it to a terminal.
//   executa_script_bench roda RAIZ LINHA
//     with C: = RAIZ, runs the script of the version LINHA from the program
//     folder C:\pacote against C:\banco\QUEL_DAT.mdb, through the real file
//     system and database, with a window that does nothing. Prints the
//     failure block, if any, and exits 1 then.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "bench/servicos_de_bancada.h"
#include "dbupdate/executa_script_versao.h"
#include "nucleo/conexao_compartilhada.h"
#include "platform/banco_sqlcipher.h"
#include "platform/configuracao.h"
#include "platform/erro_atual.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"

namespace {

std::ofstream Cria(const char* arquivo) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  if (!f) {
    std::fprintf(stderr, "não foi possível criar %s\n", arquivo);
    std::exit(2);
  }
  return f;
}

std::string Insert(long lote, long i) {
  char linha[200];
  std::snprintf(linha, sizeof linha,
                "insert into medicao (lote, item, texto) values (%ld, %ld, "
                "'Aluno %06ld matriculado na turma %ld');",
                lote, i, lote * 1000 + i, lote % 40);
  return linha;
}

int GeraLotes(const char* script, const char* sql, long lotes, long linhas) {
  std::ofstream s = Cria(script);
  std::ofstream q = Cria(sql);
  for (long lote = 1; lote <= lotes; ++lote) {
    for (long l = 0; l < linhas; ++l) {
      std::string texto;
      if (l == 0)
        texto = "begin transaction; " + Insert(lote, 0) + " " + Insert(lote, 1);
      else
        texto = Insert(lote, l + 1);
      if (l == linhas - 1) texto += " commit;";
      s << texto << "\r\n";
      q << texto << "\n";
    }
    s << "GO\r\n";
  }
  return s && q ? 0 : 2;
}

int GeraLotesSimples(const char* script, const char* comoAntes, long lotes, long linhas) {
  std::ofstream s = Cria(script);
  std::ofstream a = Cria(comoAntes);
  a << "begin; commit;\r\nGO\r\n";
  for (long lote = 1; lote <= lotes; ++lote) {
    for (long l = 0; l < linhas; ++l) {
      const std::string texto = Insert(lote, l);
      s << texto << "\r\n";
      a << texto << "\r\n";
    }
    s << "GO\r\n";
    a << "GO\r\n";
  }
  return s && a ? 0 : 2;
}

int GeraLoteUnico(const char* script, const char* sql, long instrucoes) {
  std::ofstream s = Cria(script);
  std::ofstream q = Cria(sql);
  q << "BEGIN;\n";
  for (long i = 0; i < instrucoes; ++i) {
    const std::string texto = Insert(i / 1000, i % 1000);
    s << texto << "\r\n";
    q << texto << "\n";
  }
  s << "GO\r\n";
  q << "COMMIT;\n";
  return s && q ? 0 : 2;
}

int GeraComentarios(const char* script, long megabytes) {
  std::ofstream s = Cria(script);
  const std::string comentario =
      "* Versão de teste: esta linha só comenta o que o lote seguinte faz, e não "
      "chega ao banco.";
  const long long alvo = megabytes * 1024LL * 1024LL;
  long long escritos = 0;
  for (long lote = 1; escritos < alvo; ++lote) {
    for (int i = 0; i < 1000 && escritos < alvo; ++i) {
      s << comentario << "\r\n";
      escritos += static_cast<long long>(comentario.size()) + 2;
    }
    const std::string insert = Insert(lote, 0);
    s << insert << "\r\nGO\r\n";
    escritos += static_cast<long long>(insert.size()) + 6;
  }
  return s ? 0 : 2;
}

std::string Senha() {
  return tavo::LeConfiguracaoDoAmbiente().senhaBanco;
}

int Chave() {
  if (isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "a senha do banco só é escrita num pipe, nunca no terminal\n");
    return 2;
  }
  std::string senha = Senha();
  std::string citada;
  for (char c : senha) citada += c == '\'' ? std::string("''") : std::string(1, c);
  std::printf("PRAGMA key = '%s';\n", citada.c_str());
  return 0;
}

int Roda(const char* raiz, const std::string& linha) {
  tavo::MapaUnidades unidades;
  unidades.Define('C', raiz);
  tavo::SistemaArquivosDisco fso(unidades);
  tavo::ProvedorSqlcipher provedor(fso);
  tavo::bancada::SemJanela janela;
  tavo::ConexaoCompartilhada banco(provedor, janela);
  banco.senha = Senha();
  tavo::ErroAtual erro;

  const std::string bloco =
      tavo::ExecutaScriptVersao(banco, fso, "C:\\pacote", "c:\\banco\\QUEL_DAT.mdb", erro, linha);
  if (bloco.empty()) return 0;
  std::fprintf(stderr, "%s", bloco.c_str());
  return 1;
}

int Uso() {
  std::fprintf(stderr,
               "uso: executa_script_bench gera-lotes SCRIPT SQL LOTES LINHAS\n"
               "     executa_script_bench gera-lotes-simples SCRIPT COMO_ANTES LOTES LINHAS\n"
               "     executa_script_bench gera-lote-unico SCRIPT SQL INSTRUCOES\n"
               "     executa_script_bench gera-comentarios SCRIPT MEGABYTES\n"
               "     executa_script_bench chave | sqlcipher ...\n"
               "     executa_script_bench roda RAIZ LINHA\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string comando = argc > 1 ? argv[1] : "";
  try {
    if (comando == "gera-lotes" && argc == 6)
      return GeraLotes(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (comando == "gera-lotes-simples" && argc == 6)
      return GeraLotesSimples(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (comando == "gera-lote-unico" && argc == 5)
      return GeraLoteUnico(argv[2], argv[3], std::atol(argv[4]));
    if (comando == "gera-comentarios" && argc == 4)
      return GeraComentarios(argv[2], std::atol(argv[3]));
    if (comando == "chave" && argc == 2) return Chave();
    if (comando == "roda" && argc == 4) return Roda(argv[2], argv[3]);
  } catch (const tavo::Falha& f) {
    std::fprintf(stderr, "%s\n", f.descricao().c_str());
    return 2;
  } catch (const tavo::ProgramaEncerrado& e) {
    return e.status;
  }
  return Uso();
}
