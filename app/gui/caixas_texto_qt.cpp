/*
 * Puts UTF-8 text into Qt widgets, passing it through the password mask on the way to the screen.
 * The label and the report box keep the string they were given and return it unmasked, while the
 * single-line box reads its text back from the widget, mask included. The report widget records in
 * `fins_` what follows each paragraph it shows, and copying relies on that list matching the
 * document, so its text must be set through MostraTexto.
 */
#include "app/gui/caixas_texto_qt.h"

#include <QFontMetrics>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <limits>

#include "app/gui/twips.h"
#include "app/mascara_senha.h"

namespace tavo {
namespace {

// More than any window can show of one caption line, even in the narrowest
// glyphs; what lies beyond is never measured.
constexpr qsizetype kMaiorLegenda = 1024;

QString DeUtf8(const std::string& texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

// What a box or caption shows: its text, the password masked.
QString Visivel(const std::string& texto) {
  return DeUtf8(MascaraSenhaConfigurada(texto));
}

std::string ParaUtf8(const QString& texto) {
  const QByteArray bytes = texto.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

void CaixaLinhaQt::DefineTexto(const std::string& texto) {
  // Progress lines are whole paths; the box must never cut one short.
  if (caixa_.maxLength() < static_cast<int>(texto.size()))
    caixa_.setMaxLength(std::numeric_limits<int>::max());
  caixa_.setText(Visivel(texto));
  // setText leaves the cursor at the end, which would scroll a long text to its tail.
  caixa_.setCursorPosition(0);
}

std::string CaixaLinhaQt::Texto() const {
  return ParaUtf8(caixa_.text());
}

void RotuloQt::DefineTexto(const std::string& texto) {
  texto_ = texto;
  QString legenda = Visivel(texto);
  const QWidget* janela = rotulo_.parentWidget();
  if (janela) {
    // Room from the label's left edge to the window's right: a 401-pixel window and a label at 128
    // leave 273.
    const int largura = janela->width() - rotulo_.x();
    const bool longa = legenda.size() > kMaiorLegenda;
    // The added ellipsis marks the cut even if the shortened caption fits the width, in which case
    // elidedText returns it unchanged.
    if (longa) legenda = legenda.left(kMaiorLegenda) + QChar(0x2026);
    const QFontMetrics medidas(rotulo_.font());
    if (longa || medidas.horizontalAdvance(legenda) > largura)
      legenda = medidas.elidedText(legenda, Qt::ElideRight, largura);
  }
  rotulo_.setText(legenda);
  rotulo_.resize(rotulo_.sizeHint());
}

// "ab\r\ncd" is shown as "ab\ncd" with `fins_` holding "\r\n" and an empty string. Every paragraph
// adds one entry, the last an empty one, so empty text still gives one paragraph and one entry.
void CaixaRelatorioQt::MostraTexto(const QString& texto) {
  QString visivel;
  visivel.reserve(texto.size());
  fins_.clear();
  qsizetype inicio = 0;
  while (true) {
    qsizetype fim = inicio;
    while (fim < texto.size() && texto[fim] != u'\r' && texto[fim] != u'\n') ++fim;
    // The line, in pieces that never split a surrogate pair.
    qsizetype parte = inicio;
    // A line of 5000 units becomes pieces of 2048, 2048 and 904; the two breaks put in get empty
    // entries, so copying joins the pieces again.
    while (fim - parte > kMaiorTrecho) {
      qsizetype corte = parte + kMaiorTrecho;
      if (texto[corte - 1].isHighSurrogate()) --corte;
      visivel += QStringView(texto).mid(parte, corte - parte);
      visivel += u'\n';
      fins_.append(QString());
      parte = corte;
    }
    visivel += QStringView(texto).mid(parte, fim - parte);
    if (fim >= texto.size()) {
      fins_.append(QString());
      break;
    }
    const qsizetype tamanhoFim =
        (texto[fim] == u'\r' && fim + 1 < texto.size() && texto[fim + 1] == u'\n') ? 2 : 1;
    fins_.append(texto.mid(fim, tamanhoFim));
    visivel += u'\n';
    inicio = fim + tamanhoFim;
  }
  setPlainText(visivel);
}

// Walks the selected blocks and puts the recorded end after each one whose separator is selected.
// For "ab\r\ncd" with positions 1 to 4 selected, the first block gives "b" and "\r\n", the second
// "c". The caller owns the returned object.
QMimeData* CaixaRelatorioQt::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return QPlainTextEdit::createMimeDataFromSelection();
  const int inicio = cursor.selectionStart();
  const int fim = cursor.selectionEnd();
  QString copiado;
  for (QTextBlock bloco = document()->findBlock(inicio); bloco.isValid() && bloco.position() <= fim;
       bloco = bloco.next()) {
    const int deBloco = bloco.position();
    const int fimDoBloco = deBloco + bloco.length() - 1;  // before its separator
    const int de = std::max(inicio, deBloco) - deBloco;
    const int ate = std::min(fim, fimDoBloco) - deBloco;
    if (ate > de) copiado += bloco.text().mid(de, ate - de);
    if (fim > fimDoBloco) {
      const int n = bloco.blockNumber();
      copiado += n < fins_.size() ? fins_[n] : QStringLiteral("\r\n");
    }
  }
  auto* dados = new QMimeData;
  dados->setText(copiado);
  return dados;
}

void CaixaMensagemQt::DefineTexto(const std::string& texto) {
  texto_ = texto;
  caixa_.MostraTexto(Visivel(texto));
}

// This and the next three setters change one number of the geometry and read its partner from the
// widget, so they can be called in any order.
void CaixaMensagemQt::DefineTop(int twips) {
  caixa_.move(caixa_.x(), Pixels(twips));
}
void CaixaMensagemQt::DefineLeft(int twips) {
  caixa_.move(Pixels(twips), caixa_.y());
}
void CaixaMensagemQt::DefineWidth(int twips) {
  caixa_.resize(Pixels(twips), caixa_.height());
}
void CaixaMensagemQt::DefineHeight(int twips) {
  caixa_.resize(caixa_.width(), Pixels(twips));
}
void CaixaMensagemQt::DefineVisible(bool visivel) {
  caixa_.setVisible(visivel);
}

}  // namespace tavo
