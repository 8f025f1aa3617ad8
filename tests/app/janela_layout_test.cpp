// The window as built: every control read back from the real widgets.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/espera_em_fundo.h"
#include "app/execucao_atualizacao.h"
#include "app/gui/frm_atualiza_tavo.h"
#include "platform/falha.h"
#include "platform/mapa_unidades.h"
#include "platform/sistema_arquivos_disco.h"
#include "tests/support/janela_de_teste.h"
#include "tests/support/pasta_temporaria.h"
#include "tests/support/sem_banco.h"

namespace tavo {
namespace {

using teste::SemBanco;

// Builds the updater's real window over substitute services and checks what the widgets themselves
// report: geometry, text, colours, stacking, focus, closing and progress. Each test slot makes its
// own Ambiente, which maps drive C to a temporary folder, wires a Programa to the substitute
// services and hands both the program and a start action to the window. Tests then drive the
// window in two ways, through its own accessors such as txtMensagem() and through the widgets
// found by object name, and compare the two sides. Tests of a run pass their own start action,
// which executes inside the click on cmdIniciar, so its results can be checked as soon as the
// click returns.
MapaUnidades UnidadeC(const teste::PastaTemporaria& raiz) {
  MapaUnidades u;
  // Every path on C: lands in the temporary folder, so C:\pacote is the folder pacote below raiz.
  u.Define('C', raiz.caminho());
  return u;
}

// A window over test services: message boxes are recorded and answered,
// and what the start button does is up to the test.
struct Ambiente {
  // An empty acao is replaced by one that only counts clicks in cliques; with an action of the
  // test's own, cliques stays at 0. The default action captures this, so an Ambiente must stay
  // where it was built.
  explicit Ambiente(FrmAtualizaTavo::AcaoIniciar acao = {})
      : fso(UnidadeC(raiz)), relogio(0), programa(fso, banco, relogio, servicos) {
    // Set before the window is built, and the folder where carga_le_o_controle_e_poe_o_banner puts
    // its control file.
    programa.pastaPrograma = "C:\\pacote";
    janela = std::make_unique<FrmAtualizaTavo>(
        programa, acao ? std::move(acao) : [this](Programa&, TelaAtualizacao&) { ++cliques; });
  }

  // Looks a control up by object name and type among all descendants of the window. The result is
  // null when the name is missing or the widget is not a W, so a wrong type shows up as a missing
  // control.
  template <class W = QWidget>
  W* controle(const char* nome) {
    return janela->findChild<W*>(QString::fromLatin1(nome));
  }

  // Declaration order matters from here to janela: members are built in this order and destroyed
  // in reverse. The folder must exist before fso maps it, the services before programa receives
  // them, and the window goes away before the program it was built on.
  teste::PastaTemporaria raiz;
  SistemaArquivosDisco fso;
  SemBanco banco;
  teste::RelogioFixo relogio;
  teste::JanelaDeTeste servicos;
  Programa programa;
  std::unique_ptr<FrmAtualizaTavo> janela;
  int cliques = 0;
};

// The topmost control under a point of the client area.
QWidget* ControleEm(QWidget* janela, int x, int y) {
  // childAt gives the deepest visible widget, which for a text box can be its inner viewport. The
  // loop climbs until the parent is the window itself, so the answer is one of the named controls,
  // or null where there is only bare window.
  QWidget* w = janela->childAt(x, y);
  while (w && w->parentWidget() != janela) w = w->parentWidget();
  return w;
}

// Turns a missing widget into a readable name, so a comparison fails with text instead of
// dereferencing null.
QString Nome(QWidget* w) {
  return w ? w->objectName() : QStringLiteral("(nada)");
}

// Drops the alpha byte, since images may differ in it while the colour is the same. Expected
// values made with qRgb carry full alpha and must be masked the same way before comparing.
QRgb Pixel(const QImage& imagem, int x, int y) {
  return imagem.pixel(x, y) & 0xffffff;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one of the same name ending
// in _data, once per row. A new slot needs no registration beyond being declared here.
class JanelaLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void janela() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    QCOMPARE(j.objectName(), QStringLiteral("frmAtualizaTavo"));
    QCOMPARE(j.windowTitle(), QStringLiteral("Atualizador TAVO"));
    QCOMPARE(j.size(), QSize(401, 219));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(j.minimumSize(), QSize(401, 219));
    QCOMPARE(j.maximumSize(), QSize(401, 219));
    const Qt::WindowFlags f = j.windowFlags();
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);

    // The position is read only after the window is exposed, because the frame that frameGeometry
    // includes belongs to the window system.
    j.MostraCentralizada();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    const QRect tela = j.screen()->availableGeometry();
    // One pixel of slack on each axis: the centre of a rectangle with an even side falls between
    // two pixels and is rounded.
    QVERIFY2(qAbs(j.frameGeometry().center().x() - tela.center().x()) <= 1 &&
                 qAbs(j.frameGeometry().center().y() - tela.center().y()) <= 1,
             "a janela não está no centro da tela");
  }

  void controles_data() {
    // Names and types here must match the QFETCH lines in controles, and the order must match the
    // values streamed by linha.
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QRect>("geometria");
    QTest::addColumn<bool>("visivel");
    QTest::addColumn<bool>("habilitado");

    // Twips of the layout divided by 15, to the nearest pixel.
    auto linha = [](const char* nome, const char* classe, const char* texto, QRect r, bool visivel,
                    bool habilitado) {
      // The row takes the control's object name, so a failure names the control. The texts go
      // through UTF-8 because of their accents; names and classes are plain ASCII.
      QTest::newRow(nome) << QString::fromLatin1(nome) << QString::fromLatin1(classe)
                          << QString::fromUtf8(texto) << r << visivel << habilitado;
    };
    linha("txtZip", "QLineEdit",
          "Esta TextBox é usado internamente pelo AddZip, podendo fica escondida do usuário.",
          QRect(0, 0, 338, 22), false, true);
    linha("txtMensagem", "QPlainTextEdit", "", QRect(237, 120, 151, 22), false, true);
    linha("cmdSair", "QPushButton", "Sair", QRect(207, 183, 67, 25), true, true);
    linha("cmdIniciar", "QPushButton", "Iniciar", QRect(126, 183, 67, 25), true, true);
    // The only control of the table that starts disabled: it shows progress and takes no typing.
    linha("txtAndamento", "QLineEdit", "Clique no botão Iniciar...", QRect(9, 144, 379, 19), true,
          false);
    // 2565 and 2590 twips fall on pixel rows 171 and 172; 6030 twips long.
    linha("Line2", "QWidget", "", QRect(0, 171, 402, 1), true, true);
    linha("Line1", "QWidget", "", QRect(0, 172, 402, 1), true, true);
    linha("Label1", "QLabel", "Andamento da Atualização", QRect(9, 126, 160, 16), true, true);
    linha("lblTituloVersao", "QLabel", "TAVO VERSÃO 2005.0.1", QRect(128, 78, 145, 16), true, true);
    linha("Image1", "QLabel", "", QRect(0, 0, 400, 70), true, true);
    linha("Label3", "QLabel", "", QRect(0, 69, 400, 31), true, true);
  }

  void controles() {
    QFETCH(QString, nome);
    QFETCH(QString, classe);
    QFETCH(QString, texto);
    QFETCH(QRect, geometria);
    QFETCH(bool, visivel);
    QFETCH(bool, habilitado);

    Ambiente a;
    a.janela->show();
    // isVisible is true only when the parent is shown too, so the window must be up before
    // visibility is read.
    QVERIFY(QTest::qWaitForWindowExposed(a.janela.get()));
    QWidget* w = a.controle(nome.toLatin1().constData());
    QVERIFY2(w, "controle ausente");
    // This is the name of the most derived class that declares Q_OBJECT; a subclass without that
    // macro reports its base class here.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), classe);
    // Each control must be a direct child of the window, otherwise its geometry would be relative
    // to some other widget.
    QCOMPARE(w->parentWidget(), a.janela.get());
    QCOMPARE(w->geometry(), geometria);
    QCOMPARE(w->isVisible(), visivel);
    QCOMPARE(w->isEnabled(), habilitado);

    QString atual;
    // The four classes are unrelated, so at most one cast succeeds. A plain QWidget such as Line1
    // matches none and leaves atual as it was.
    if (auto* l = qobject_cast<QLabel*>(w)) atual = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) atual = e->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) atual = t->toPlainText();
    if (auto* b = qobject_cast<QPushButton*>(w)) atual = b->text();
    QCOMPARE(atual, texto);
  }

  void empilhamento() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));

    // Back to front: the drawn elements, then the boxes and buttons.
    const QStringList ordem = {"Label3",  "Image1",      "lblTituloVersao", "Label1",
                               "Line1",   "Line2",       "txtAndamento",    "cmdIniciar",
                               "cmdSair", "txtMensagem", "txtZip"};
    QStringList filhos;
    // Qt keeps sibling widgets in children() in stacking order, lowest first. Names outside the
    // list are skipped, so a further child such as barraAndamento does not disturb the comparison.
    for (QObject* o : j.children())
      if (o->isWidgetType() && ordem.contains(o->objectName())) filhos << o->objectName();
    QCOMPARE(filhos, ordem);

    // The banner covers the white band where they overlap; the version
    // caption lies on the band.
    QCOMPARE(Nome(ControleEm(&j, 200, 69)), QStringLiteral("Image1"));
    // Both points lie on the band's rows 69 to 99. The caption covers columns 128 to 272, so
    // column 200 hits it and column 20 hits the bare band.
    QCOMPARE(Nome(ControleEm(&j, 200, 85)), QStringLiteral("lblTituloVersao"));
    QCOMPARE(Nome(ControleEm(&j, 20, 85)), QStringLiteral("Label3"));

    // The stacking is checked a second time in what is really painted. Positions are used as image
    // pixels, which holds at a display scale of one.
    const QImage imagem = j.grab().toImage();
    const QImage banner = a.controle<QLabel>("Image1")->pixmap().toImage();
    QCOMPARE(Pixel(imagem, 200, 69), Pixel(banner, 200, 69));
    QCOMPARE(Pixel(imagem, 20, 85), qRgb(255, 255, 255) & 0xffffff);
    // The etched separator runs across the whole width.
    for (int x : {0, 200, 400}) {
      // Columns 0, 200 and 400 are the left edge, the middle and the right edge of a window 401
      // pixels wide. A grey row directly above a white one gives the etched look.
      QCOMPARE(Pixel(imagem, x, 171), qRgb(128, 128, 128) & 0xffffff);
      QCOMPARE(Pixel(imagem, x, 172), qRgb(255, 255, 255) & 0xffffff);
    }
  }

  void cores_e_fontes() {
    Ambiente a;
    const QPalette sistema = QApplication::palette();

    auto* label1 = a.controle<QLabel>("Label1");
    // The caption takes its colour from a palette role rather than a fixed value, so it follows
    // the system's highlight colour.
    QCOMPARE(label1->foregroundRole(), QPalette::Highlight);

    auto* titulo = a.controle<QLabel>("lblTituloVersao");
    QCOMPARE(titulo->foregroundRole(), QPalette::Highlight);
    QCOMPARE(titulo->palette().color(QPalette::Highlight), sistema.color(QPalette::Highlight));
    // A label paints no background unless autoFillBackground is set; the white Window colour has
    // no effect without it.
    QVERIFY(titulo->autoFillBackground());
    QCOMPARE(titulo->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(titulo->alignment() & Qt::AlignHCenter);
    const QFont fonte = titulo->font();
    QCOMPARE(fonte.pointSizeF(), 9.75);
    QCOMPARE(fonte.weight(), QFont::Bold);
    // QFontInfo tells the font actually matched, whereas QFont only tells what was asked for.
    // Tahoma is expected where it is installed and DejaVu Sans stands in elsewhere.
    const QString familia = QFontInfo(fonte).family();
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
      QCOMPARE(familia, QStringLiteral("Tahoma"));
    else
      QCOMPARE(familia, QStringLiteral("DejaVu Sans"));
    QVERIFY(QFontInfo(fonte).bold());

    auto* faixa = a.controle<QLabel>("Label3");
    QVERIFY(faixa->autoFillBackground());
    QCOMPARE(faixa->palette().color(QPalette::Window), QColor(Qt::white));

    auto* mensagem = a.controle<QPlainTextEdit>("txtMensagem");
    // Both palette groups are checked so that the report keeps its red when the window loses
    // activation.
    QCOMPARE(mensagem->palette().color(QPalette::Active, QPalette::Text), QColor(192, 0, 0));
    QCOMPARE(mensagem->palette().color(QPalette::Inactive, QPalette::Text), QColor(192, 0, 0));
    QVERIFY(mensagem->isReadOnly());
    // The report can be selected by mouse and keyboard, which copying it requires, but not edited.
    QVERIFY(mensagem->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(mensagem->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(!(mensagem->textInteractionFlags() & Qt::TextEditable));
    QCOMPARE(mensagem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Everything else keeps the toolkit's own font.
    for (const char* nome : {"Label1", "txtAndamento", "cmdIniciar", "cmdSair"})
      QCOMPARE(a.controle(nome)->font(), QApplication::font(a.controle(nome)));
  }

  void banner() {
    Ambiente a;
    const QPixmap imagem = a.controle<QLabel>("Image1")->pixmap();
    QCOMPARE(imagem.size(), QSize(400, 70));
    QFile arquivo(QStringLiteral(":/tavo/banner.jpg"));
    QVERIFY(arquivo.open(QIODevice::ReadOnly));
    QCOMPARE(arquivo.read(3), QByteArray("\xff\xd8\xff"));  // a JPEG
    // The picture already has the size of its label, 400 by 70, so nothing needs stretching.
    QVERIFY(!a.controle<QLabel>("Image1")->hasScaledContents());
    // A picture, not a blank: many colours, the product name in light text
    // on a dark ground.
    const QImage i = imagem.toImage();
    // Every second pixel in both directions gives 200 x 35 = 7000 samples, and more than 200
    // different colours are required among them.
    QSet<QRgb> cores;
    for (int y = 0; y < i.height(); y += 2)
      for (int x = 0; x < i.width(); x += 2) cores.insert(i.pixel(x, y));
    QVERIFY2(cores.size() > 200, "o banner não tem desenho");
  }

  void ordem_de_tabulacao_e_foco() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    const QStringList esperada = {"txtAndamento", "cmdIniciar", "cmdSair", "txtMensagem", "txtZip"};
    QStringList cadeia;
    // The focus chain is a ring that also holds labels and inner widgets. The walk starts after
    // the window, ends on reaching it again and keeps only the listed names, hidden and disabled
    // ones included.
    for (QWidget* w = j.nextInFocusChain(); w != &j; w = w->nextInFocusChain())
      if (esperada.contains(w->objectName())) cadeia << w->objectName();
    QCOMPARE(cadeia, esperada);
    for (const char* nome : {"Label1", "Label3", "lblTituloVersao", "Image1", "Line1", "Line2"})
      QCOMPARE(a.controle(nome)->focusPolicy(), Qt::NoFocus);

    j.MostraCentralizada();
    // No widget has the focus until the window is active; being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&j));
    QCOMPARE(Nome(QApplication::focusWidget()), QStringLiteral("cmdIniciar"));
    // Hidden and disabled boxes are passed over.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(Nome(QApplication::focusWidget()), QStringLiteral("cmdSair"));
    // From cmdSair the chain goes through txtMensagem and txtZip, both hidden, and txtAndamento,
    // which is disabled, before it comes round to cmdIniciar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(Nome(QApplication::focusWidget()), QStringLiteral("cmdIniciar"));

    // Neither Enter nor Escape is bound to a button.
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);
    // The keys go to the focused cmdIniciar, the likeliest place for an accidental default.
    // cliques would show a start and the spy an exit.
    for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
      QTest::keyClick(QApplication::focusWidget(), tecla);
    QCOMPARE(a.cliques, 0);
    QCOMPARE(fim.count(), 0);
    QVERIFY(j.isVisible());
  }

  void titulo_da_versao_se_ajusta_ao_texto() {
    Ambiente a;
    auto* titulo = a.controle<QLabel>("lblTituloVersao");
    a.janela->lblTituloVersao().DefineTexto("TAVO VERSÃO 2006.12.3 de uma versão bem comprida");
    QCOMPARE(QString::fromStdString(a.janela->lblTituloVersao().Texto()),
             QStringLiteral("TAVO VERSÃO 2006.12.3 de uma versão bem comprida"));
    // The caption grows and shrinks to the right only: its left edge stays at 128 although the
    // text is centred inside the label.
    QCOMPARE(titulo->pos(), QPoint(128, 78));
    QCOMPARE(titulo->size(), titulo->sizeHint());
    const int comprido = titulo->width();
    // 145 is the width the layout gives the caption at first, so the longer text must have widened
    // it.
    QVERIFY(comprido > 145);

    a.janela->lblTituloVersao().DefineTexto("TAVO VERSÃO ");
    QCOMPARE(titulo->pos(), QPoint(128, 78));
    // The shorter text must narrow the label again, and its trailing blank is kept.
    QVERIFY(titulo->width() < comprido);
    QCOMPARE(titulo->text(), QStringLiteral("TAVO VERSÃO "));
  }

  void andamento_mostra_o_comeco_de_uma_linha_comprida() {
    Ambiente a;
    a.janela->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.janela.get()));
    auto* caixa = a.controle<QLineEdit>("txtAndamento");
    // Three hundred letters are far wider than the box of 379 pixels, so only part of the line can
    // show.
    const std::string linha = "Copiando o arquivo tavo\\" + std::string(300, 'p') + "\\fim.asp...";
    a.janela->txtAndamento().DefineTexto(linha);
    QVERIFY(a.janela->txtAndamento().Texto() == linha);
    // QLineEdit leaves the cursor at the end after setText and scrolls to it; a cursor at 0 keeps
    // the start of the line in view.
    QCOMPARE(caixa->cursorPosition(), 0);
  }

  void banner_comprido_para_na_borda_da_janela() {
    Ambiente a;
    auto* titulo = a.controle<QLabel>("lblTituloVersao");
    // A control-file line of megabytes without a blank: the caption is cut
    // at the window's edge and only that much is ever measured.
    const std::string enorme = "TAVO VERSÃO " + std::string(4 << 20, 'x');
    a.janela->lblTituloVersao().DefineTexto(enorme);
    // Texto returns the whole text that was set, while the label holds only the cut version. Code
    // that reads the caption back must not go through the widget.
    QVERIFY(a.janela->lblTituloVersao().Texto() == enorme);
    QCOMPARE(titulo->pos(), QPoint(128, 78));
    QVERIFY(titulo->geometry().right() < a.janela->width());
    QVERIFY(titulo->text().size() < 200);
    QVERIFY(titulo->text().startsWith(QStringLiteral("TAVO VERSÃO xxx")));
    // The cut is marked with a single ellipsis character, not three dots.
    QVERIFY(titulo->text().endsWith(QChar(0x2026)));
    a.janela->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.janela.get()));
  }

  // Reports as they come: CR LF, a lone LF and CR, a NUL, a token of
  // megabytes, accents.
  void relatorio_copiado_como_o_relatorio_o_tem_data() {
    // Each row is raw bytes in UTF-8, so the line ends reach the box exactly as written here.
    QTest::addColumn<QByteArray>("relatorio");
    QTest::newRow("crlf") << QByteArray("ERRO 1\r\nlinha dois\r\n\r\nDESCRIÇÃO: fim\r\n");
    QTest::newRow("fins mistos") << QByteArray("a\nb\rc\r\n\n");
    // The explicit length keeps the bytes after the NUL, where a C string would stop. The visible
    // parts make 19 bytes and the twentieth is the literal's own terminator, so this report also
    // ends in a NUL.
    QTest::newRow("nul") << QByteArray("antes\0depois\r\nlinha", 20);
    QTest::newRow("token enorme") << (QByteArray("SQL: ") + QByteArray(3 << 20, 'z') +
                                      "\r\nfim ção\r\n");
  }
  void relatorio_copiado_como_o_relatorio_o_tem() {
    QFETCH(QByteArray, relatorio);
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    auto* caixa = a.controle<QPlainTextEdit>("txtMensagem");
    CaixaTextoMovel& m = j.txtMensagem();
    // The text is set while the box is still hidden and small; position, size and visibility
    // follow, as when a run shows its report.
    m.DefineTexto(relatorio.toStdString());
    m.DefineTop(0);
    m.DefineLeft(0);
    m.DefineWidth(6045);
    m.DefineHeight(2535);
    m.DefineVisible(true);
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    // Texto must give back the original bytes, whatever the widget did to line ends or long lines.
    QVERIFY(m.Texto() == relatorio.toStdString());
    // No paragraph the widget lays out is longer than a bounded piece.
    for (QTextBlock b = caixa->document()->begin(); b.isValid(); b = b.next())
      QVERIFY(b.length() <= CaixaRelatorioQt::kMaiorTrecho + 1);

    caixa->selectAll();
    // The document holds the text in bounded pieces with its own line ends, yet a copy must put
    // the report's own text on the clipboard: no added breaks, and CR, LF and CR LF as they were.
    caixa->copy();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(relatorio));

    // A part of it, across a line end, keeps that line end too.
    if (relatorio.startsWith("ERRO 1")) {
      QTextCursor c = caixa->textCursor();
      // A CR LF counts as one position in the document. Position 3 is the O of ERRO, the break is
      // at 6 and linha fills 7 to 11, so selecting from 3 to 12 gives O 1, the line end and linha.
      c.setPosition(3);
      c.setPosition(12, QTextCursor::KeepAnchor);
      caixa->setTextCursor(c);
      caixa->copy();
      QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("O 1\r\nlinha"));
    }
  }

  void caixa_de_mensagem_movida_cobre_o_alto_da_janela() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    auto* caixa = a.controle<QPlainTextEdit>("txtMensagem");

    CaixaTextoMovel& m = j.txtMensagem();
    const std::string relatorio = "ERRO 1\r\nlinha dois\r\n\r\n<b>não é marcação</b>";
    m.DefineTexto(relatorio);
    QVERIFY(m.Texto() == relatorio);
    // The widget's own text has bare LF where the report has CR LF, and the tags stay as typed
    // characters: the box shows plain text, never markup.
    QCOMPARE(caixa->toPlainText(), QStringLiteral("ERRO 1\nlinha dois\n\n<b>não é marcação</b>"));

    // These setters take twips, 15 to the pixel: 6045 / 15 = 403 wide and 2535 / 15 = 169 high.
    // The box therefore ends on row 168, just above the separator on rows 171 and 172.
    m.DefineTop(0);
    m.DefineLeft(0);
    m.DefineWidth(6045);
    m.DefineHeight(2535);
    m.DefineVisible(true);
    QCOMPARE(caixa->geometry(), QRect(0, 0, 403, 169));
    QVERIFY(caixa->isVisible());

    // It covers the banner, the labels and the progress box; the separator
    // and both buttons stay in sight.
    for (QPoint p : {QPoint(10, 10), QPoint(200, 69), QPoint(150, 85), QPoint(20, 130),
                     QPoint(20, 150), QPoint(380, 160)})
      QCOMPARE(Nome(ControleEm(&j, p.x(), p.y())), QStringLiteral("txtMensagem"));
    QCOMPARE(Nome(ControleEm(&j, 200, 171)), QStringLiteral("Line2"));
    QCOMPARE(Nome(ControleEm(&j, 200, 172)), QStringLiteral("Line1"));
    QCOMPARE(Nome(ControleEm(&j, 150, 195)), QStringLiteral("cmdIniciar"));
    QCOMPARE(Nome(ControleEm(&j, 240, 195)), QStringLiteral("cmdSair"));
    const QImage imagem = j.grab().toImage();
    QCOMPARE(Pixel(imagem, 200, 171), qRgb(128, 128, 128) & 0xffffff);
    QCOMPARE(Pixel(imagem, 200, 172), qRgb(255, 255, 255) & 0xffffff);
    QCOMPARE(caixa->verticalScrollBar()->isVisible(), true);
  }

  void caixas_de_uma_linha() {
    Ambiente a;
    CaixaTexto& andamento = a.janela->txtAndamento();
    // QLineEdit by default holds at most 32767 characters and drops the rest. The 40000 letters go
    // past that, so Texto must return the full text independently of the widget's limit.
    const std::string longo = "c:\\inetpub\\wwwroot\\" + std::string(40000, 'a') + "\\é.asp";
    andamento.DefineTexto(longo);
    QVERIFY(andamento.Texto() == longo);
    // Emptying the box must also drop the long text kept from before.
    andamento.DefineTexto("");
    QVERIFY(andamento.Texto() == std::string());
  }

  void alcas_de_janela() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    auto* zip = a.controle("txtZip");
    // The handle is asked for before winId is called here, so the property itself has to bring the
    // native window into being. The two spellings, hWnd and Hwnd, must both be accepted.
    const Valor janela = j.frmAtualizaTavo().Propriedade("hWnd");
    const Valor caixa = j.txtZip().Propriedade("Hwnd");
    QVERIFY(std::holds_alternative<int64_t>(janela));
    QVERIFY(std::holds_alternative<int64_t>(caixa));
    QCOMPARE(std::get<int64_t>(janela), static_cast<int64_t>(j.winId()));
    QCOMPARE(std::get<int64_t>(caixa), static_cast<int64_t>(zip->winId()));
    QVERIFY(std::get<int64_t>(caixa) != 0);
    // The box needs a native window of its own; handing out the main window's handle would not do.
    QVERIFY(std::get<int64_t>(caixa) != std::get<int64_t>(janela));
    // The hidden box's own window leaves its siblings as they were.
    QVERIFY(!a.controle("cmdIniciar")->testAttribute(Qt::WA_NativeWindow));
    QVERIFY(zip->isHidden());

    // The flag catches the case where nothing is thrown, in which the catch block alone would let
    // the test pass.
    bool falhou = false;
    try {
      j.txtZip().Propriedade("Text");
    } catch (const Falha& f) {
      falhou = true;
      QCOMPARE(f.numero(), 438);
    }
    QVERIFY(falhou);
  }

  void sair_fecha_a_janela() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    // The spy is connected before the click, since the signal is emitted while the click is being
    // handled.
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);
    QTest::mouseClick(a.controle("cmdSair"), Qt::LeftButton);
    QCOMPARE(fim.count(), 1);
    // The signal's argument is the exit status: leaving without having run anything gives 0.
    QCOMPARE(fim.at(0).at(0).toInt(), 0);
    QVERIFY(!j.isVisible());
    QCOMPARE(a.cliques, 0);
    QVERIFY(a.servicos.mensagens.empty());
  }

  void iniciar_chama_a_execucao_e_fechar_espera_o_fim() {
    QPointer<QWidget> sair;
    bool visivelDuranteAExecucao = false;
    // Starts at -1 so that an action that never ran cannot be mistaken for one that saw no exit.
    int encerramentosDuranteAExecucao = -1;
    // The action needs the environment and the spy, which do not exist yet when it is written. It
    // captures these pointers by reference, and they are filled in before the click that runs it.
    Ambiente* amb = nullptr;
    QSignalSpy* fimPtr = nullptr;
    Ambiente a([&](Programa& p, TelaAtualizacao& tela) {
      QCOMPARE(&p, &amb->programa);
      tela.DesabilitaIniciar();
      // Every way of closing, while the run works: none takes effect.
      QTest::mouseClick(sair, Qt::LeftButton);
      // The three attempts differ in route: the button, a direct close, and a close queued as an
      // event, which only processEvents delivers.
      amb->janela->close();
      QMetaObject::invokeMethod(amb->janela.get(), "close", Qt::QueuedConnection);
      QCoreApplication::processEvents();
      // The state is stored here and checked after the click, as a failed check inside the action
      // would leave only the action and not the test.
      visivelDuranteAExecucao = amb->janela->isVisible();
      encerramentosDuranteAExecucao = fimPtr->count();
      tela.txtMensagem().DefineTexto("relatório");
      tela.txtMensagem().DefineVisible(true);
    });
    amb = &a;
    FrmAtualizaTavo& j = *a.janela;
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);
    fimPtr = &fim;
    sair = a.controle("cmdSair");
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));

    QTest::mouseClick(a.controle("cmdIniciar"), Qt::LeftButton);
    QVERIFY(visivelDuranteAExecucao);
    QCOMPARE(encerramentosDuranteAExecucao, 0);
    // The refused closes are not remembered: once the action returns, the window stays open until
    // Sair is clicked again.
    QVERIFY(j.isVisible());
    QVERIFY(!a.controle("cmdIniciar")->isEnabled());
    QVERIFY(a.controle("cmdSair")->isEnabled());
    QCOMPARE(j.status(), 1);

    // With the report on the screen, Sair leaves with status 1.
    QTest::mouseClick(a.controle("cmdSair"), Qt::LeftButton);
    QCOMPARE(fim.count(), 1);
    QCOMPARE(fim.at(0).at(0).toInt(), 1);
    QVERIFY(!j.isVisible());
  }

  void fim_do_programa_durante_a_execucao_data() {
    // caso selects how the action ends: 0 asks for the end of the program, 1 raises a numbered
    // failure, 2 throws a standard exception.
    QTest::addColumn<int>("caso");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sucesso") << 0 << 0 << QString();
    QTest::newRow("falha_nao_tratada") << 1 << 2
                                       << QStringLiteral(
                                              "Erro de execução '53':\r\n\r\n"
                                              "Arquivo não encontrado: c:\\pacote\\<x>");
    // An exception that is not a Falha is reported under number 51 with its what() text after a
    // fixed prefix, while a Falha keeps its own number and text, as in the row with 53.
    QTest::newRow("outra_excecao")
        << 2 << 2 << QStringLiteral("Erro de execução '51':\r\n\r\nErro interno: quebrou");
  }

  void fim_do_programa_durante_a_execucao() {
    QFETCH(int, caso);
    QFETCH(int, status);
    QFETCH(QString, mensagem);
    Ambiente a([caso](Programa& p, TelaAtualizacao&) {
      // EncerraPrograma and Levanta must not return here. If either did, control would reach the
      // throw below and the row would see number 51 and status 2 instead of its own result.
      if (caso == 0) p.janela.EncerraPrograma(0);
      if (caso == 1) Levanta(53, "Arquivo não encontrado: c:\\pacote\\<x>");
      throw std::runtime_error("quebrou");
    });
    FrmAtualizaTavo& j = *a.janela;
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));

    QTest::mouseClick(a.controle("cmdIniciar"), Qt::LeftButton);
    QCOMPARE(fim.count(), 1);
    QCOMPARE(fim.at(0).at(0).toInt(), status);
    QCOMPARE(j.status(), status);
    QVERIFY(!j.isVisible());
    if (mensagem.isEmpty()) {
      QVERIFY(a.servicos.mensagens.empty());
    } else {
      QCOMPARE(a.servicos.mensagens.size(), size_t{1});
      // The text is compared whole: CR LF pairs stay, and so does the <x>, which must not be taken
      // for markup.
      QCOMPARE(QString::fromStdString(a.servicos.mensagens[0].texto), mensagem);
      QVERIFY(a.servicos.mensagens[0].estilo == EstiloCaixa::Critico);
    }
    // Once ended, the window cannot be closed into another status.
    j.close();
    QCOMPARE(fim.count(), 1);
  }

  // The bar that shows how far the long work has come lies on Label1's
  // row, right of its caption, clear of every control the layout places,
  // behind the report box, and is hidden until there is an amount.
  void barra_de_andamento() {
    Ambiente a;
    FrmAtualizaTavo& j = *a.janela;
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    auto* barra = a.controle<QProgressBar>("barraAndamento");
    QVERIFY(barra);
    QCOMPARE(barra->parentWidget(), &j);
    // The bar takes columns 177 to 387 and rows 127 to 140. Label1 ends at column 168 and
    // txtAndamento begins at row 144, so it fits between them without touching either.
    QCOMPARE(barra->geometry(), QRect(177, 127, 211, 14));
    QVERIFY(!barra->isVisible());
    QCOMPARE(barra->focusPolicy(), Qt::NoFocus);
    for (const char* nome : {"Label1", "txtAndamento", "cmdIniciar", "cmdSair", "lblTituloVersao",
                             "Image1", "Label3", "Line1", "Line2"})
      QVERIFY2(!a.controle(nome)->geometry().intersects(barra->geometry()), nome);
    const QObjectList filhos = j.children();
    // A higher index among the children means nearer the front, so the report box hides the bar
    // when it is moved over it.
    QVERIFY(filhos.indexOf(barra) < filhos.indexOf(a.controle("txtMensagem")));
    QVERIFY(filhos.indexOf(barra) > filhos.indexOf(a.controle("Label1")));
  }

  // A long call on a thread of its own: the window answers meanwhile (its
  // timers fire, a close is refused, Sair is ignored) and the bar follows
  // what the run tells, from either thread; when the run is over the bar
  // goes away.
  void janela_responde_e_a_barra_anda_durante_a_chamada_longa() {
    // These are shared between the window's timer, which sets them, and the callbacks of the
    // running call, one of which works on another thread; hence atomics.
    std::atomic<bool> liberada{false}, usaBytes{false};
    std::atomic<uint64_t> lidos{0};
    std::thread::id daTarefa;
    Ambiente* amb = nullptr;
    Ambiente a([&](Programa& p, TelaAtualizacao& tela) {
      tela.DesabilitaIniciar();
      Andamento& andamento = tela.andamento();
      EsperaEmFundo(
          p.janela,
          [&] {
            // Kept so the test can show that the work did not run on the window's thread.
            daTarefa = std::this_thread::get_id();
            // The first amount is reported from the task's own thread, so andamento must take
            // calls from outside the window's thread.
            andamento.Arquivos(7, 10);
            while (!liberada) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          },
          [&] {
            // Silent until usaBytes is set, so the file count stays on the bar long enough to be
            // read.
            if (usaBytes) andamento.Bytes(lidos, 1000);
          },
          std::chrono::milliseconds(5));
      // Termina comes before the check because it is what hides the bar; the bar does not wait for
      // the run to return.
      andamento.Termina();
      // Still within the run: the end of the amount has shown.
      QVERIFY(!amb->controle("barraAndamento")->isVisible());
    });
    amb = &a;
    // Whenever the run yields, the window's events are processed. Without this the timer below
    // would not fire during the run and its steps would never advance.
    a.servicos.aoCeder = [] { QCoreApplication::processEvents(); };
    FrmAtualizaTavo& j = *a.janela;
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    auto* barra = a.controle<QProgressBar>("barraAndamento");
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);

    // What the test does while the run works, from the window's own timer.
    int passo = 0;
    QStringList vistos;
    bool recusouFechar = false, ficouVisivel = false;
    QTimer piloto;
    QObject::connect(&piloto, &QTimer::timeout, [&] {
      // Ticks before the bar appears carry no information and are passed over.
      if (!barra->isVisible()) return;
      // The bar counts in thousandths: 7 of 10 gives 700, and 250 of 1000 bytes gives 250.
      if (passo == 0 && barra->value() == 700) {
        vistos << barra->text();
        usaBytes = true;
        lidos = 250;
        passo = 1;
      } else if (passo == 1 && barra->value() == 250) {
        vistos << barra->text();
        // close returns false when the window refuses it. Sair is clicked right after, and
        // isVisible then shows that neither had an effect.
        recusouFechar = !j.close();
        QTest::mouseClick(a.controle("cmdSair"), Qt::LeftButton);
        ficouVisivel = j.isVisible();
        lidos = 600;
        passo = 2;
      } else if (passo == 2 && barra->value() == 600) {
        vistos << barra->text();
        // Only the last step releases the task, so the run cannot finish before all three readings
        // are taken.
        liberada = true;
        passo = 3;
      }
    });
    piloto.start(2);

    QTest::mouseClick(a.controle("cmdIniciar"), Qt::LeftButton);
    piloto.stop();
    // Reaching 3 proves that every expected value really appeared on the bar.
    QCOMPARE(passo, 3);
    // Sizes are in units of 1024 bytes with one decimal and a comma: 250 / 1024 = 0.24 shows as
    // 0,2, 600 / 1024 = 0.59 as 0,6 and 1000 / 1024 = 0.98 as 1,0. The percentage comes from the
    // bytes themselves, 250 of 1000 being 25.
    QCOMPARE(vistos, (QStringList{QStringLiteral("7 de 10 arquivo(s) (70 %)"),
                                  QStringLiteral("0,2 KiB de 1,0 KiB (25 %)"),
                                  QStringLiteral("0,6 KiB de 1,0 KiB (60 %)")}));
    QVERIFY(daTarefa != std::this_thread::get_id());
    QVERIFY(recusouFechar);
    QVERIFY(ficouVisivel);
    QCOMPARE(fim.count(), 0);
    QVERIFY(!barra->isVisible());
    QVERIFY(j.isVisible());
    QVERIFY(!a.controle("cmdIniciar")->isEnabled());
  }

  // What the long call throws on its thread ends the run as a failure the
  // run itself threw: the toolkit's box with its number, then the end.
  void falha_da_chamada_longa_chega_a_execucao() {
    Ambiente a([](Programa& p, TelaAtualizacao&) {
      // The last argument is an empty progress callback: a long call may have nothing to report
      // while it waits.
      EsperaEmFundo(p.janela,
                    [] { Levanta(48, "Arquivo não encontrado: c:\\pacote\\libazip32.so"); }, {});
    });
    FrmAtualizaTavo& j = *a.janela;
    QSignalSpy fim(&j, &FrmAtualizaTavo::encerrado);
    j.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j));
    QTest::mouseClick(a.controle("cmdIniciar"), Qt::LeftButton);
    QCOMPARE(fim.count(), 1);
    QCOMPARE(fim.at(0).at(0).toInt(), 2);
    QCOMPARE(a.servicos.mensagens.size(), size_t{1});
    // Number and text must cross the thread boundary unchanged; under number 51 the failure would
    // have lost its identity on the way.
    QCOMPARE(QString::fromStdString(a.servicos.mensagens[0].texto),
             QStringLiteral("Erro de execução '48':\r\n\r\nArquivo não encontrado: "
                            "c:\\pacote\\libazip32.so"));
  }

  void carga_le_o_controle_e_poe_o_banner() {
    Ambiente a;
    // Written under raiz, which stands for C:, in the folder that pastaPrograma names.
    teste::EscreveArquivo(a.raiz / "pacote" / "controle_versao.txt", "2005.1\r\n2005.2\r\n");
    QVERIFY(a.janela->Carrega());
    // The caption shows the last version listed, not the first.
    QCOMPARE(a.controle<QLabel>("lblTituloVersao")->text(), QStringLiteral("TAVO VERSÃO 2005.2"));
    // Two lines in the file give three entries, so the size of Versoes is not the number of lines.
    QCOMPARE(a.programa.Versoes.size(), size_t{3});

    // A second environment with a folder of its own and no control file, so nothing from the first
    // load can help this one.
    Ambiente sem;
    // A failed load returns false, sets status 2 and shows one message box, and the window does
    // not appear.
    QVERIFY(!sem.janela->Carrega());
    QCOMPARE(sem.janela->status(), 2);
    QCOMPARE(sem.servicos.mensagens.size(), size_t{1});
    QCOMPARE(QString::fromStdString(sem.servicos.mensagens[0].texto),
             QStringLiteral("Ocorreu um erro: O arquivo controle_versao.txt não foi encontrado!"));
    QVERIFY(!sem.janela->isVisible());
  }
};

}  // namespace tavo

int main(int argc, char** argv) {
  // Set before any widget exists. alcas_de_janela relies on it: asking for txtZip's handle must
  // not turn the other controls into native windows.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // Widgets, palettes and fonts need the application object, so it is built before the tests and
  // outlives them.
  QApplication app(argc, argv);
  tavo::JanelaLayoutTest teste;
  // The exit code is the number of failed tests, so 0 means that all passed.
  return QTest::qExec(&teste, argc, argv);
}

#include "janela_layout_test.moc"
