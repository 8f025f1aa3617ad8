#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

#include "app/tela_atualizacao.h"

namespace tavo {

// A single-line text box.
class CaixaLinhaQt final : public CaixaTexto {
 public:
  explicit CaixaLinhaQt(QLineEdit& caixa) : caixa_(caixa) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override;

 private:
  QLineEdit& caixa_;
};

// A label whose caption is set like a text box's text. It sizes itself to
// its caption, keeping its left and top edges.
class RotuloQt final : public CaixaTexto {
 public:
  explicit RotuloQt(QLabel& rotulo) : rotulo_(rotulo) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override;

 private:
  QLabel& rotulo_;
};

// The multi-line, read-only report box. It keeps the text exactly as given
// (CR LF line breaks included) and shows it with the breaks the widget
// understands.
class CaixaMensagemQt final : public CaixaTextoMovel {
 public:
  explicit CaixaMensagemQt(QPlainTextEdit& caixa) : caixa_(caixa) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override { return texto_; }
  void DefineTop(int twips) override;
  void DefineLeft(int twips) override;
  void DefineWidth(int twips) override;
  void DefineHeight(int twips) override;
  void DefineVisible(bool visivel) override;

 private:
  QPlainTextEdit& caixa_;
  std::string texto_;
};

}  // namespace tavo
