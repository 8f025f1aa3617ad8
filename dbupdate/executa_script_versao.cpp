#include "dbupdate/executa_script_versao.h"

#include <memory>

#include "dbupdate/conexao.h"
#include "dbupdate/nome_seguro.h"
#include "dbupdate/regras_script.h"
#include "dbupdate/script_da_versao.h"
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

// One run of one version's script. Each phase returns false when it left a
// failure in `erro_`: the run then goes straight to its report.
class ExecucaoDoScript {
 public:
  ExecucaoDoScript(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                   const std::string& pastaPrograma, const std::string& caminhoBanco,
                   ErroAtual& erro, const std::string& linha, const RegistroDaVersao& registra)
      : banco_(banco),
        fso_(fso),
        pastaPrograma_(pastaPrograma),
        caminhoBanco_(caminhoBanco),
        erro_(erro),
        linha_(linha),
        registra_(registra),
        passo_(erro) {}

  std::string Executa() {
    (void)(AbreScript() && RodaLotes() && RegistraVersao() && LiberaScript());
    std::string bloco;
    if (erro_.Number() != 0) bloco = Relatorio();
    passo_([&] { FechaConexao(banco_); });
    return bloco;
  }

 private:
  // Names the script, finds it, opens it and the version's own transaction.
  bool AbreScript() {
    if (!passo_([&] { script_.LeDaLinha(linha_); })) return false;
    // The two components become a file name beside the program, which the
    // temporary install folder later deletes: they must not be able to step
    // out of that folder or name another drive.
    if (!script_.Seguro()) {
      erro_ = Falha(numero::DoPrograma,
                    "A versão '" + NomeLegivel(linha_) +
                        "' não pode nomear um script: o nome não pode conter \"\\\", "
                        "\"/\", \":\" nem caracteres de controle.");
      return false;
    }
    caminho_ = script_.Caminho(pastaPrograma_);
    bool existe = false;
    if (!passo_([&] { existe = fso_.FileExists(caminho_); })) return false;
    if (!existe) {
      erro_ = Falha(numero::DoPrograma, "O arquivio " + script_.Nome() + " não foi encontrado.");
      return false;
    }
    if (!passo_([&] { leitor_ = fso_.OpenTextFile(caminho_); })) return false;

    passo_([&] { AbreConexao(banco_, erro_, caminhoBanco_); });
    if (!passo_([&] { ConexaoAberta(banco_).BeginTrans(); })) return false;
    emTransacaoPropria_ = true;
    return true;
  }

  // Sends the script batch by batch, each at its GO line.
  bool RodaLotes() {
    for (;;) {
      bool fimDoScript = false;
      if (!passo_([&] { fimDoScript = leitor_->AtEndOfLine(); })) return false;
      if (fimDoScript) break;
      std::string lida;
      if (!passo_([&] { lida = LinhaDeScriptAparada(leitor_->ReadLine()); })) return false;
      if (EhLinhaGo(lida)) {
        if (!scriptControla_ && LoteControlaTransacao(buffer_)) {
          // What ran before stays applied, as each batch always did; from
          // here on the script's own BEGIN and COMMIT decide.
          scriptControla_ = true;
          emTransacaoPropria_ = false;
          if (!passo_([&] { ConexaoAberta(banco_).CommitTrans(); })) return false;
        }
        if (!passo_([&] { ConexaoAberta(banco_).Execute(buffer_); })) {
          loteFalhou_ = true;
          return false;
        }
        buffer_.clear();
      } else if (!EhLinhaIgnorada(lida)) {
        buffer_ += ' ';
        buffer_ += lida;
      }
      banco_.janela.DoEvents();
    }

    // A transaction the script began and never ended would be undone when
    // the connection closes, after the version was recorded as applied. It
    // fails the version instead, like a failing batch: the script stays for
    // the next run, and the report's rollback undoes the transaction.
    if (scriptControla_) {
      bool transacaoAberta = false;
      if (!passo_([&] { transacaoAberta = ConexaoAberta(banco_).EmTransacao(); })) return false;
      if (transacaoAberta) {
        erro_ =
            Falha(numero::DoPrograma, "O script " + script_.Nome() +
                                          " terminou com uma transação aberta (BEGIN sem COMMIT): "
                                          "ela foi desfeita e a versão não foi registrada.");
        return false;
      }
    }

    return passo_([&] { leitor_->Close(); });
  }

  // The record goes into the version's transaction, so the version and its
  // record take effect together. A failure of the record is the sequence's
  // own, not the version's: it undoes the version and goes to the caller.
  bool RegistraVersao() {
    if (registra_) {
      try {
        registra_(ConexaoAberta(banco_));
        if (emTransacaoPropria_) ConexaoAberta(banco_).CommitTrans();
      } catch (const Falha&) {
        if (banco_.Conexao && banco_.Conexao->EmTransacao()) {
          try {
            banco_.Conexao->Execute("rollback");
          } catch (const Falha&) {
          }
        }
        throw;
      }
    } else if (emTransacaoPropria_) {
      if (!passo_([&] { ConexaoAberta(banco_).CommitTrans(); })) return false;
    }
    emTransacaoPropria_ = false;
    return true;
  }

  // Only a version on record lets its script go: removed before, a kill in
  // between would leave a pending version without its script.
  bool LiberaScript() {
    if (IgualSemCaixa(TiraBarraFinal(pastaPrograma_), kPastaTemporaria)) {
      passo_([&] { fso_.SetAttr(caminho_, 0); });
      passo_([&] { fso_.DeleteFile(caminho_, ApagaSomenteLeitura::Nao); });
    }
    return true;
  }

  // Undoes what the failure left open and writes the version's block.
  std::string Relatorio() {
    if (emTransacaoPropria_ && banco_.Conexao && banco_.Conexao->EmTransacao()) {
      // A failing batch leaves the batches before it applied, as they were
      // when each took effect on its own; anything else undoes the version,
      // whose batches all ran but which cannot be recorded. Either way the
      // failure reported stays the one that stopped the version.
      try {
        if (loteFalhou_)
          banco_.Conexao->CommitTrans();
        else
          banco_.Conexao->Execute("rollback");
      } catch (const Falha&) {
      }
    }
    passo_([&] {
      if (banco_.Conexao && banco_.Conexao->State() == adStateOpen)
        banco_.Conexao->Execute("rollback");
    });
    std::string bloco = ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO " + script_.c0 + "." +
                        script_.c1 + kFimDeLinha;
    bloco += "DESCRIÇÃO: " + erro_.Description() + kFimDeLinha;
    if (!buffer_.empty()) bloco += "SQL: " + buffer_ + kFimDeLinha;
    return bloco;
  }

  ConexaoCompartilhada& banco_;
  SistemaArquivos& fso_;
  const std::string& pastaPrograma_;
  const std::string& caminhoBanco_;
  ErroAtual& erro_;
  const std::string& linha_;
  const RegistroDaVersao& registra_;
  ContinuaEmFalha passo_;
  ScriptDaVersao script_;
  std::string caminho_;
  std::string buffer_;
  // Kept until the runner returns: a script left by a failing batch is
  // released only then.
  std::unique_ptr<LeitorTexto> leitor_;
  // The version's own transaction, begun before its first batch: a kill
  // or a power cut before its commit leaves the database as it was before
  // the version, and the next run applies it whole.
  bool emTransacaoPropria_ = false;
  // The script took the transactions into its own hands: from its first
  // such batch on, each batch takes effect as the database applies it.
  bool scriptControla_ = false;
  bool loteFalhou_ = false;
};

}  // namespace

std::string ExecutaScriptVersao(ConexaoCompartilhada& banco, SistemaArquivos& fso,
                                const std::string& pastaPrograma, const std::string& caminhoBanco,
                                ErroAtual& erro, const std::string& linha,
                                const RegistroDaVersao& registra) {
  return ExecucaoDoScript(banco, fso, pastaPrograma, caminhoBanco, erro, linha, registra).Executa();
}

void LiberaScriptDeVersaoAplicada(SistemaArquivos& fso, const std::string& pastaPrograma,
                                  ErroAtual& erro, const std::string& linha) {
  if (!IgualSemCaixa(TiraBarraFinal(pastaPrograma), kPastaTemporaria)) return;
  ContinuaEmFalha passo(erro);
  ScriptDaVersao script;
  if (!passo([&] { script = ScriptDaVersao::DaLinha(linha); }) || !script.Seguro()) return;
  const std::string caminho = script.Caminho(pastaPrograma);
  bool existe = false;
  if (!passo([&] { existe = fso.FileExists(caminho); }) || !existe) return;
  passo([&] { fso.SetAttr(caminho, 0); });
  passo([&] { fso.DeleteFile(caminho, ApagaSomenteLeitura::Nao); });
}

}  // namespace tavo
