#include "dbupdate/executa_script_versao.h"

#include <memory>
#include <vector>

#include "dbupdate/conexao.h"
#include "dbupdate/regras_script.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

const char* const kFimDeLinha = "\r\n";

// The version line comes from the package's control file. Its first two
// components become a file name beside the program, which the temporary
// install folder later deletes, so they must not be able to step out of
// that folder or name another drive.
bool NomeDeScriptSeguro(const std::string& componente) {
  return componente.find_first_of("\\/:") == std::string::npos &&
         componente.find("..") == std::string::npos;
}

ConexaoBanco& ConexaoAberta(ConexaoCompartilhada& banco) {
  if (!banco.Conexao) Levanta(numero::FalhaDoBanco, "A conexão com o banco não foi criada");
  return *banco.Conexao;
}

}  // namespace

std::string ExecutaScriptVersao(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                                const std::string& pastaPrograma, const std::string& caminhoBanco,
                                ErroAtual& erro, const std::string& linha) {
  ContinuaEmFalha passo(erro);
  const std::vector<std::string> componentes = Split(linha, '.');
  std::string bloco;
  std::string buffer;
  std::string c0, c1;
  // Kept until the runner returns: a script left by a failing batch is
  // released only then.
  std::unique_ptr<LeitorTexto> leitor;

  // Steps 2 to 7; a return is the jump to the report.
  [&] {
    if (!passo([&] {
          c0 = Componente(componentes, 0);
          c1 = Componente(componentes, 1);
        }))
      return;
    if (!NomeDeScriptSeguro(c0) || !NomeDeScriptSeguro(c1)) {
      erro = Falha(numero::DoPrograma,
                   "A versão '" + linha +
                       "' não pode nomear um script: o nome não pode conter \"\\\", "
                       "\"/\", \":\" nem \"..\".");
      return;
    }

    const std::string pasta = TiraBarraFinal(pastaPrograma);
    const std::string script = pasta + "\\" + c0 + "." + c1 + ".txt";
    bool existe = false;
    if (!passo([&] { existe = fso.FileExists(script); })) return;
    if (!existe) {
      erro = Falha(numero::DoPrograma,
                   "O arquivio " + c0 + "." + c1 + ".txt" + " não foi encontrado.");
      return;
    }
    if (!passo([&] { leitor = fso.OpenTextFile(script); })) return;

    passo([&] { AbreConexao(banco, erro, caminhoBanco); });

    for (;;) {
      bool fimDoScript = false;
      if (!passo([&] { fimDoScript = leitor->AtEndOfLine(); })) return;
      if (fimDoScript) break;
      std::string lida;
      if (!passo([&] { lida = LinhaDeScriptAparada(leitor->ReadLine()); })) return;
      if (EhLinhaGo(lida)) {
        if (!passo([&] { ConexaoAberta(banco).Execute(buffer); })) return;
        buffer.clear();
      } else if (!EhLinhaIgnorada(lida)) {
        buffer += ' ';
        buffer += lida;
      }
      banco.janela.DoEvents();
    }

    // A transaction the script began and never ended would be undone when
    // the connection closes, after the version was recorded as applied. It
    // fails the version instead, like a failing batch: the script stays for
    // the next run, and step 8 rolls the transaction back.
    bool transacaoAberta = false;
    if (!passo([&] { transacaoAberta = ConexaoAberta(banco).EmTransacao(); })) return;
    if (transacaoAberta) {
      erro = Falha(numero::DoPrograma,
                   "O script " + c0 + "." + c1 +
                       ".txt terminou com uma transação aberta (BEGIN sem COMMIT): "
                       "ela foi desfeita e a versão não foi registrada.");
      return;
    }

    passo([&] { leitor->Close(); });
    if (IgualSemCaixa(pasta, kPastaTemporaria)) {
      passo([&] { fso.SetAttr(script, 0); });
      passo([&] { fso.DeleteFile(script, ApagaSomenteLeitura::Nao); });
    }
  }();

  if (erro.Number() != 0) {
    passo([&] {
      if (banco.Conexao && banco.Conexao->State() == adStateOpen)
        banco.Conexao->Execute("rollback");
    });
    bloco = ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO " + c0 + "." + c1 + kFimDeLinha;
    bloco += "DESCRIÇÃO: " + erro.Description() + kFimDeLinha;
    if (!buffer.empty()) bloco += "SQL: " + buffer + kFimDeLinha;
  }

  passo([&] { FechaConexao(banco); });
  return bloco;
}

}  // namespace tavo
