// Draws the product banner shown at the top of the window, 400 by 70
// pixels, and writes it as a JPEG. Run once at build time.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s SAIDA.jpg\n", argv[0]);
    return 2;
  }
  // Drawing text needs the font database, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  QImage imagem(400, 70, QImage::Format_RGB32);
  QPainter p(&imagem);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient fundo(0, 0, 400, 70);
  fundo.setColorAt(0.0, QColor(12, 38, 92));
  fundo.setColorAt(0.6, QColor(24, 86, 160));
  fundo.setColorAt(1.0, QColor(60, 140, 200));
  p.fillRect(imagem.rect(), fundo);

  // Three stacked "pages" on the right: the school's records.
  for (int i = 0; i < 3; ++i) {
    QPainterPath folha;
    folha.addRoundedRect(QRectF(318 + i * 12, 12 + i * 6, 40, 44), 4, 4);
    p.fillPath(folha, QColor(255, 255, 255, 70 + i * 50));
  }
  p.setPen(QPen(QColor(24, 86, 160), 2));
  for (int l = 0; l < 4; ++l) p.drawLine(350, 34 + l * 7, 382, 34 + l * 7);

  QFont marca(QStringLiteral("DejaVu Sans"));
  marca.setStyleHint(QFont::SansSerif);
  marca.setPixelSize(38);
  marca.setWeight(QFont::Black);
  marca.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  p.setFont(marca);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QRect(18, 3, 200, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TAVO"));
  p.setPen(Qt::white);
  p.drawText(QRect(16, 1, 200, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TAVO"));

  QFont subtitulo(QStringLiteral("DejaVu Sans"));
  subtitulo.setStyleHint(QFont::SansSerif);
  subtitulo.setPixelSize(12);
  p.setFont(subtitulo);
  p.setPen(QColor(220, 235, 250));
  p.drawText(QRect(18, 48, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("Gestão escolar · Atualizador"));

  p.setPen(QPen(QColor(255, 200, 60), 3));
  p.drawLine(18, 45, 146, 45);
  p.end();

  if (!imagem.save(QString::fromLocal8Bit(argv[1]), "JPEG", 90)) {
    std::fprintf(stderr, "não foi possível gravar %s\n", argv[1]);
    return 1;
  }
  return 0;
}
