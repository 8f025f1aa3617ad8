/*
 * Wraps another provider so that the connections it makes are opened with a read-only mode in
 * their text. Both wrappers own the object they wrap and pass calls on to it; only the two Open
 * methods do more. Statements are not inspected here, so refusing a write is left to the opened
 * connection.
 */
#include "app/provedor_somente_leitura.h"

namespace tavo {
namespace {

class ConexaoSomenteLeitura final : public ConexaoBanco {
 public:
  explicit ConexaoSomenteLeitura(std::unique_ptr<ConexaoBanco> interna)
      : interna_(std::move(interna)) {}
  void Open(const std::string& textoConexao) override {
    std::string texto = ComLeituraSomente(textoConexao);
    interna_->Open(texto);
    // The modified text is a second copy of whatever password the original holds. Writing through
    // volatile keeps the compiler from dropping the overwrite of a string about to be destroyed.
    for (char& c : texto) *static_cast<volatile char*>(&c) = '\0';
  }
  int State() const override { return interna_->State(); }
  void Close() override { interna_->Close(); }
  void BeginTrans() override { interna_->BeginTrans(); }
  void CommitTrans() override { interna_->CommitTrans(); }
  void Execute(const std::string& texto) override { interna_->Execute(texto); }
  void Execute(const std::string& texto, const std::vector<Valor>& parametros) override {
    interna_->Execute(texto, parametros);
  }
  bool EmTransacao() const override { return interna_->EmTransacao(); }

  // For RecordsetSomenteLeitura::Open; the wrapper keeps ownership, so the reference is valid only
  // while it lives.
  ConexaoBanco& interna() { return *interna_; }

 private:
  std::unique_ptr<ConexaoBanco> interna_;
};

// The provider's record sets work only on its own connections: they are
// handed the one inside.
class RecordsetSomenteLeitura final : public Recordset {
 public:
  explicit RecordsetSomenteLeitura(std::unique_ptr<Recordset> interno)
      : interno_(std::move(interno)) {}
  void Open(const std::string& consulta, ConexaoBanco& conexao) override {
    // The pointer form of dynamic_cast gives null for a connection of another type, which is then
    // passed on as it came.
    auto* somenteLeitura = dynamic_cast<ConexaoSomenteLeitura*>(&conexao);
    interno_->Open(consulta, somenteLeitura ? somenteLeitura->interna() : conexao);
  }
  bool EOF_() const override { return interno_->EOF_(); }
  Valor Field(const std::string& coluna) const override { return interno_->Field(coluna); }
  void MoveNext() override { interno_->MoveNext(); }
  int State() const override { return interno_->State(); }
  void Close() override { interno_->Close(); }

 private:
  std::unique_ptr<Recordset> interno_;
};

}  // namespace

std::string ComLeituraSomente(const std::string& textoConexao) {
  // "Data Source=x" becomes "Mode=Read;Data Source=x".
  return "Mode=Read;" + textoConexao;
}

std::unique_ptr<Recordset> ProvedorSomenteLeitura::NovoRecordset() {
  return std::make_unique<RecordsetSomenteLeitura>(interno_.NovoRecordset());
}

// The inner provider is held by reference, so it must outlive this one.
std::unique_ptr<ConexaoBanco> ProvedorSomenteLeitura::NovaConexao() {
  return std::make_unique<ConexaoSomenteLeitura>(interno_.NovaConexao());
}

}  // namespace tavo
