#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <string>

#include "app/tela_atualizacao.h"

class QMimeData;

namespace tavo {

// A single-line text box. A long text shows its start: the progress line
// names what is being done before the path it is done to.
class CaixaLinhaQt final : public CaixaTexto {
 public:
  explicit CaixaLinhaQt(QLineEdit& caixa) : caixa_(caixa) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override;

 private:
  QLineEdit& caixa_;
};

// A label whose caption is set like a text box's text. It sizes itself to
// its caption, keeping its left and top edges, but never past the window's
// right edge: a longer caption is cut there with an ellipsis (and is laid
// out only as far as it can be seen, however long it is).
class RotuloQt final : public CaixaTexto {
 public:
  explicit RotuloQt(QLabel& rotulo) : rotulo_(rotulo) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override { return texto_; }

 private:
  QLabel& rotulo_;
  std::string texto_;
};

// The report box's widget. A report line of any length stays cheap to lay
// out: lines are shown in pieces of a bounded length, and what the operator
// copies is the report's own text, its line ends (CR LF, as the report
// holds them) included and the pieces joined again.
class CaixaRelatorioQt final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

  // Longest piece of a line shown as one paragraph, in UTF-16 units.
  static constexpr qsizetype kMaiorTrecho = 2048;

  void MostraTexto(const QString& texto);

 protected:
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // What follows each paragraph in the report: its line end, or nothing
  // where a long line was cut into pieces.
  QStringList fins_;
};

// The multi-line, read-only report box. It keeps the text exactly as given
// (CR LF line breaks included) and shows it with the breaks the widget
// understands.
class CaixaMensagemQt final : public CaixaTextoMovel {
 public:
  explicit CaixaMensagemQt(CaixaRelatorioQt& caixa) : caixa_(caixa) {}
  void DefineTexto(const std::string& texto) override;
  std::string Texto() const override { return texto_; }
  void DefineTop(int twips) override;
  void DefineLeft(int twips) override;
  void DefineWidth(int twips) override;
  void DefineHeight(int twips) override;
  void DefineVisible(bool visivel) override;

 private:
  CaixaRelatorioQt& caixa_;
  std::string texto_;
};

}  // namespace tavo
