#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ensaio.h"
#include "app/falha_nao_tratada.h"
#include "app/gui/executa_janela.h"
#include "app/lista_copias.h"
#include "app/opcoes.h"
#include "app/restauracao.h"
#include "app/retencao_banco.h"
#include "app/sem_janela.h"
#include "app/verificacao.h"
#include "backup/banco_retido.h"

namespace {

const char* const kSemTela =
    "AtualizaTavo: não há uma tela para abrir a janela do atualizador.\n"
    "Para atualizar sem janela, use: AtualizaTavo --sem-janela\n";

bool TemTela() {
  // A platform chosen on purpose (offscreen, a test's own) is left to Qt.
  for (const char* variavel : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* valor = std::getenv(variavel);
    if (valor && *valor) return true;
  }
  return false;
}

// A display that is named but cannot be reached is found only by Qt, which
// then ends the process with abort(); say it in the program's words instead.
// Qt's own lines of that moment are kept back: they say the same in
// English, and they are shown after all when the window does come up.
bool construindoAplicacao = false;
std::string avisosDoQt;
void AvisaSemTela(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem) {
  const std::string linha = mensagem.toLocal8Bit().toStdString() + "\n";
  if (tipo == QtFatalMsg && construindoAplicacao) {
    std::fputs(kSemTela, stderr);
    std::fflush(stderr);
    std::_Exit(tavo::kStatusFalha);
  }
  if (construindoAplicacao) {
    avisosDoQt += linha;
    return;
  }
  std::fputs(linha.c_str(), stderr);
  if (tipo == QtFatalMsg) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // The backup's own holder of the database: started by the program
  // itself, never by an operator, so it is no option of theirs.
  if (argc == 2 && std::strcmp(argv[1], tavo::kOpcaoRetencao) == 0)
    return tavo::ExecutaRetencaoDoBanco();
  const tavo::Opcoes opcoes = tavo::LeOpcoes(std::vector<std::string>(argv + 1, argv + argc));
  switch (opcoes.modo) {
    case tavo::Modo::Invalida:
      std::fprintf(stderr, "AtualizaTavo: %s Use --ajuda para ver as opções.\n",
                   opcoes.erro.c_str());
      return tavo::kStatusFalha;
    case tavo::Modo::Ajuda:
      std::fputs(tavo::TextoAjuda().c_str(), stdout);
      return tavo::kStatusSucesso;
    case tavo::Modo::Versao:
      std::printf("AtualizaTavo %s\n", tavo::VersaoDoPrograma().c_str());
      return tavo::kStatusSucesso;
    case tavo::Modo::SemJanela:
      return tavo::ExecutaSemJanela();
    case tavo::Modo::Verificar:
      return tavo::ExecutaVerificacao();
    case tavo::Modo::Ensaiar:
      return tavo::ExecutaEnsaio();
    case tavo::Modo::Restaurar:
      return tavo::ExecutaRestauracao(opcoes.arquivo);
    case tavo::Modo::Copias:
      return tavo::ExecutaListaCopias();
    case tavo::Modo::Janela:
      break;
  }

  if (!TemTela()) {
    std::fputs(kSemTela, stderr);
    return tavo::kStatusFalha;
  }

  // The compression kit is handed the hidden text box's own window; that
  // must not turn every other control into a native window as well.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  construindoAplicacao = true;
  qInstallMessageHandler(AvisaSemTela);
  QApplication app(argc, argv);
  construindoAplicacao = false;
  qInstallMessageHandler(nullptr);
  std::fputs(avisosDoQt.c_str(), stderr);
  QApplication::setApplicationName(QStringLiteral("AtualizaTavo"));
  return tavo::ExecutaJanela();
}
