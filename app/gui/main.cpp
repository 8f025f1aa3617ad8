#include <QApplication>
#include <cstring>

#include "app/gui/executa_janela.h"
#include "app/retencao_banco.h"
#include "app/sem_janela.h"
#include "backup/banco_retido.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], tavo::kOpcaoRetencao) == 0)
    return tavo::ExecutaRetencaoDoBanco();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--sem-janela") == 0) return tavo::ExecutaSemJanela();

  // The compression kit is handed the hidden text box's own window; that
  // must not turn every other control into a native window as well.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("AtualizaTavo"));
  return tavo::ExecutaJanela();
}
