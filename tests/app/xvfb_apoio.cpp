/*
 * Runs outside commands through QProcess and turns their output and exit status into answers about
 * another process's windows. The window searches take their arguments from BuscaJanela and go
 * through Roda. Failures are recorded with ADD_FAILURE, which throws nothing, so a caller must
 * check for an empty result or -1.
 */
#include "tests/app/xvfb_apoio.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tavo::teste {

QString Roda(const QString& programa, const QStringList& args, bool deveFuncionar, int* status,
             int espera, const QProcessEnvironment& ambiente) {
  QProcess p;
  if (!ambiente.isEmpty()) p.setProcessEnvironment(ambiente);
  p.start(programa, args);
  if (!p.waitForStarted(espera)) {
    ADD_FAILURE() << programa.toStdString() << " não iniciou";
    return {};
  }
  if (!p.waitForFinished(espera)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << programa.toStdString() << " " << args.join(' ').toStdString()
                  << ": não terminou em " << espera / 1000 << " s";
    return {};
  }
  // Written only once the command has ended in time; callers start it at -1, so a command that
  // never ran does not read as success.
  if (status) *status = p.exitCode();
  if (deveFuncionar && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
    ADD_FAILURE() << programa.toStdString() << " " << args.join(' ').toStdString()
                  << " falhou: " << p.readAllStandardError().toStdString();
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

namespace {

QStringList BuscaJanela(qint64 pid, const QString& titulo) {
  // --all demands that both the process and the title match. --name takes a regular expression,
  // and the anchors keep "AtualizaTavo" from matching a longer title.
  return {"search", "--all",           "--onlyvisible", "--pid", QString::number(pid),
          "--name", "^" + titulo + "$"};
}

}  // namespace

QString JanelaDoProcesso(qint64 pid, const QString& titulo) {
  QStringList args = BuscaJanela(pid, titulo);
  // Position 1 is just after "search", whose option this is.
  args.insert(1, "--sync");
  return Roda("xdotool", args).section('\n', 0, 0);
}

bool HaJanelaDoProcesso(qint64 pid, const QString& titulo) {
  int status = -1;
  // A search that finds nothing exits nonzero, which is an answer here, hence the false.
  Roda("xdotool", BuscaJanela(pid, titulo), false, &status);
  return status == 0;
}

QString EsperaJanela(QProcess& programa, const QString& titulo, int espera) {
  QElapsedTimer relogio;
  relogio.start();
  while (programa.state() == QProcess::Running && relogio.elapsed() < espera) {
    int status = -1;
    const QString achadas =
        Roda("xdotool", BuscaJanela(programa.processId(), titulo), false, &status);
    if (status == 0 && !achadas.isEmpty()) return achadas.section('\n', 0, 0);
    // Also how the end of the program is noticed without an event loop.
    programa.waitForFinished(100);
  }
  return {};
}

int FimDoProcesso(QProcess& programa, int espera) {
  // The state is checked first because waitForFinished also returns false for a program that has
  // already ended.
  if (programa.state() != QProcess::NotRunning && !programa.waitForFinished(espera)) {
    ADD_FAILURE() << "o programa não terminou em " << espera / 1000 << " s";
    return -1;
  }
  EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit)
      << programa.readAllStandardError().toStdString();
  return programa.exitCode();
}

QImage CapturaJanela(const QString& janela) {
  QScreen* tela = QGuiApplication::primaryScreen();
  return tela->grabWindow(janela.toULongLong()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace tavo::teste
