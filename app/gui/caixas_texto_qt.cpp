#include "app/gui/caixas_texto_qt.h"

#include <limits>

#include "app/gui/twips.h"

namespace tavo {
namespace {

QString DeUtf8(const std::string& texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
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
  caixa_.setText(DeUtf8(texto));
}

std::string CaixaLinhaQt::Texto() const {
  return ParaUtf8(caixa_.text());
}

void RotuloQt::DefineTexto(const std::string& texto) {
  rotulo_.setText(DeUtf8(texto));
  rotulo_.resize(rotulo_.sizeHint());
}

std::string RotuloQt::Texto() const {
  return ParaUtf8(rotulo_.text());
}

void CaixaMensagemQt::DefineTexto(const std::string& texto) {
  texto_ = texto;
  QString visivel = DeUtf8(texto);
  visivel.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  visivel.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  caixa_.setPlainText(visivel);
}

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
