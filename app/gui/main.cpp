#include <QApplication>
#include <cstring>

#include "app/gui/executa_janela.h"
#include "app/sem_janela.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--sem-janela") == 0) return tavo::ExecutaSemJanela();

  // The compression kit is handed the hidden text box's own window; that
  // must not turn every other control into a native window as well.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("AtualizaTavo"));
  return tavo::ExecutaJanela();
}
