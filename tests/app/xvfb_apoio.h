#pragma once

// What the tests of the real window on an X display share: short commands
// (xdotool) run to their end, the program's windows found by process and
// title, its exit status, and the pixels of a window as they are on the
// screen. The test process itself must hold a QGuiApplication on the same
// display.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavo::teste {

constexpr int kEsperaPasso = 20000;  // ms, for any one step

// Runs a short command to its end; its standard output, trimmed. Fails the
// test (and returns nothing) when it does not end in time or, when it must
// work, ends badly. An empty environment means the test's own.
QString Roda(const QString& programa, const QStringList& args, bool deveFuncionar = true,
             int* status = nullptr, int espera = kEsperaPasso,
             const QProcessEnvironment& ambiente = QProcessEnvironment());

// The visible window of the process with exactly this title, waiting up to
// one step for it to appear; empty (and the test failed) when none came.
QString JanelaDoProcesso(qint64 pid, const QString& titulo);

// Whether the process shows a window with exactly this title right now.
bool HaJanelaDoProcesso(qint64 pid, const QString& titulo);

// Like JanelaDoProcesso, but for a window that comes only after long work:
// it keeps looking until `espera` ms have passed, and gives up at once
// when the program ends first. Empty when no window came; nothing is
// failed, so that the caller can say what it was waiting for.
QString EsperaJanela(QProcess& programa, const QString& titulo, int espera);

// Waits for the program to end and returns its exit status; -1 (and the
// test failed) when it does not end in time.
int FimDoProcesso(QProcess& programa, int espera = kEsperaPasso);

// The client area of a window as it is on the screen, in 32-bit RGB.
QImage CapturaJanela(const QString& janela);

}  // namespace tavo::teste
