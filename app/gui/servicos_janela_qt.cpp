#include "app/gui/servicos_janela_qt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

#include "app/mascara_senha.h"

namespace tavo {

void ServicosJanelaQt::MsgBox(const std::string& texto, EstiloCaixa estilo,
                              const std::string& titulo) {
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  if (estilo == EstiloCaixa::Critico) icone = QMessageBox::Critical;
  if (estilo == EstiloCaixa::Informacao) icone = QMessageBox::Information;

  QWidget* dono = (janela_ && janela_->isVisible()) ? janela_.data() : nullptr;
  QMessageBox caixa(icone, QString::fromStdString(MascaraSenhaConfigurada(titulo)),
                    QString::fromStdString(MascaraSenhaConfigurada(texto)), QMessageBox::Ok, dono);
  // Descriptions carry paths and engine messages: never read them as markup.
  caixa.setTextFormat(Qt::PlainText);
  caixa.exec();
}

bool ServicosJanelaQt::PerguntaSimNao(const std::string& texto, const std::string& titulo) {
  QWidget* dono = (janela_ && janela_->isVisible()) ? janela_.data() : nullptr;
  QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(titulo),
                    QString::fromStdString(texto), QMessageBox::NoButton, dono);
  caixa.setTextFormat(Qt::PlainText);
  // The captions in the program's own words, whatever translations the
  // toolkit has on this machine; "s" and "n" press them.
  QPushButton* sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
  QPushButton* nao = caixa.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
  caixa.setDefaultButton(nao);
  caixa.setEscapeButton(nao);
  caixa.exec();
  return caixa.clickedButton() == sim;
}

void ServicosJanelaQt::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ServicosJanelaQt::AoEncerrar(int /*status*/) {
  if (janela_) janela_->hide();
}

}  // namespace tavo
