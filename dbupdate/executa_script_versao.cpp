#include "dbupdate/executa_script_versao.h"

#include <memory>
#include <vector>

#include "dbupdate/conexao.h"
#include "dbupdate/nome_seguro.h"
#include "dbupdate/regras_script.h"
#include "dbupdate/transacao_do_script.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/falha.h"
#include "platform/modos_falha.h"
#include "platform/texto.h"
#include "platform/tira_barra_final.h"

namespace tavo {
namespace {

const char* const kFimDeLinha = "\r\n";

ConexaoBanco& ConexaoAberta(ConexaoCompartilhada& banco) {
  if (!banco.Conexao) Levanta(numero::FalhaDoBanco, "A conexão com o banco não foi criada");
  return *banco.Conexao;
}

}  // namespace

std::string ExecutaScriptVersao(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                                const std::string& pastaPrograma, const std::string& caminhoBanco,
                                ErroAtual& erro, const std::string& linha,
                                const RegistroDaVersao& registra) {
  ContinuaEmFalha passo(erro);
  const std::vector<std::string> componentes = Split(linha, '.');
  std::string bloco;
  std::string buffer;
  std::string c0, c1;
  // Kept until the runner returns: a script left by a failing batch is
  // released only then.
  std::unique_ptr<LeitorTexto> leitor;
  // The version's own transaction, begun before its first batch: a kill
  // or a power cut before its commit leaves the database as it was before
  // the version, and the next run applies it whole.
  bool emTransacaoPropria = false;
  // The script took the transactions into its own hands: from its first
  // such batch on, each batch takes effect as the database applies it.
  bool scriptControla = false;
  bool loteFalhou = false;

  // Steps 2 to 7; a return is the jump to the report.
  [&] {
    if (!passo([&] {
          c0 = Componente(componentes, 0);
          c1 = Componente(componentes, 1);
        }))
      return;
    // The two components become a file name beside the program, which the
    // temporary install folder later deletes: they must not be able to step
    // out of that folder or name another drive.
    if (!NomeSeguroParaArquivo(c0) || !NomeSeguroParaArquivo(c1)) {
      erro = Falha(numero::DoPrograma,
                   "A versão '" + NomeLegivel(linha) +
                       "' não pode nomear um script: o nome não pode conter \"\\\", "
                       "\"/\", \":\" nem caracteres de controle.");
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
    if (!passo([&] { ConexaoAberta(banco).BeginTrans(); })) return;
    emTransacaoPropria = true;

    for (;;) {
      bool fimDoScript = false;
      if (!passo([&] { fimDoScript = leitor->AtEndOfLine(); })) return;
      if (fimDoScript) break;
      std::string lida;
      if (!passo([&] { lida = LinhaDeScriptAparada(leitor->ReadLine()); })) return;
      if (EhLinhaGo(lida)) {
        if (!scriptControla && LoteControlaTransacao(buffer)) {
          // What ran before stays applied, as each batch always did; from
          // here on the script's own BEGIN and COMMIT decide.
          scriptControla = true;
          emTransacaoPropria = false;
          if (!passo([&] { ConexaoAberta(banco).CommitTrans(); })) return;
        }
        if (!passo([&] { ConexaoAberta(banco).Execute(buffer); })) {
          loteFalhou = true;
          return;
        }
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
    if (scriptControla) {
      bool transacaoAberta = false;
      if (!passo([&] { transacaoAberta = ConexaoAberta(banco).EmTransacao(); })) return;
      if (transacaoAberta) {
        erro = Falha(numero::DoPrograma,
                     "O script " + c0 + "." + c1 +
                         ".txt terminou com uma transação aberta (BEGIN sem COMMIT): "
                         "ela foi desfeita e a versão não foi registrada.");
        return;
      }
    }

    if (!passo([&] { leitor->Close(); })) return;

    // The record goes into the version's transaction, so the version and
    // its record take effect together. A failure of the record is the
    // sequence's own, not the version's: it undoes the version and goes to
    // the caller.
    if (registra) {
      try {
        registra(ConexaoAberta(banco));
        if (emTransacaoPropria) ConexaoAberta(banco).CommitTrans();
      } catch (const Falha&) {
        if (banco.Conexao && banco.Conexao->EmTransacao()) {
          try {
            banco.Conexao->Execute("rollback");
          } catch (const Falha&) {
          }
        }
        throw;
      }
    } else if (emTransacaoPropria) {
      if (!passo([&] { ConexaoAberta(banco).CommitTrans(); })) return;
    }
    emTransacaoPropria = false;

    // Only a version on record lets its script go: removed before, a kill
    // in between would leave a pending version without its script.
    if (IgualSemCaixa(pasta, kPastaTemporaria)) {
      passo([&] { fso.SetAttr(script, 0); });
      passo([&] { fso.DeleteFile(script, ApagaSomenteLeitura::Nao); });
    }
  }();

  if (erro.Number() != 0) {
    if (emTransacaoPropria && banco.Conexao && banco.Conexao->EmTransacao()) {
      // A failing batch leaves the batches before it applied, as they were
      // when each took effect on its own; anything else undoes the version,
      // whose batches all ran but which cannot be recorded. Either way the
      // failure reported stays the one that stopped the version.
      try {
        if (loteFalhou)
          banco.Conexao->CommitTrans();
        else
          banco.Conexao->Execute("rollback");
      } catch (const Falha&) {
      }
    }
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
