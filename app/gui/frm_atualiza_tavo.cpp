/*
 * Builds the updater window, runs its start-up, answers the start button and tells once, through
 * `encerrado`, that the program is over. Carrega comes first, and only if it succeeds should the
 * window be shown; a click then runs the action under a guard against exceptions. `executando_`
 * keeps the window from closing during that run, and `encerrado_` is the latch that stops a second
 * announcement. `status_` carries the exit status along all these paths.
 */
#include "app/gui/frm_atualiza_tavo.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include "app/execucao_atualizacao.h"
#include "app/falha_nao_tratada.h"
#include "app/gui/twips.h"
#include "app/inicializacao.h"

namespace tavo {
namespace {

// The new control is a child of `janela`, which deletes it, so the raw pointers kept in the class
// need no delete. Position and size are given in twips.
template <class W>
W* Controle(QWidget* janela, const char* nome, int left, int top, int width, int height) {
  auto* w = new W(janela);
  w->setObjectName(QString::fromLatin1(nome));
  w->setGeometry(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
  return w;
}

// A child widget does not paint its palette's window colour by itself; the auto-fill flag is what
// makes the colour appear.
void PintaFundo(QWidget* w, const QColor& cor) {
  QPalette paleta = w->palette();
  paleta.setColor(QPalette::Window, cor);
  w->setPalette(paleta);
  w->setAutoFillBackground(true);
}

// A one-pixel line across the window, drawn on the pixel row that holds
// the line's position in twips.
QWidget* Linha(QWidget* janela, const char* nome, int x1, int y, int x2, const QColor& cor) {
  auto* w = new QWidget(janela);
  w->setObjectName(QString::fromLatin1(nome));
  // Whole-number division puts y 2590 on row 172 and y 2565 on row 171, so the white and grey
  // lines touch and look like one groove.
  w->setGeometry(x1 / 15, y / 15, (x2 - x1) / 15, 1);
  PintaFundo(w, cor);
  return w;
}

}  // namespace

// An empty action falls back to ExecutaCliqueIniciar. The wrappers at the end of the list bind to
// the controls by reference, so the controls must be declared before them in the class: members
// are initialised in declaration order.
FrmAtualizaTavo::FrmAtualizaTavo(Programa& programa, AcaoIniciar acaoIniciar)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      programa_(programa),
      acaoIniciar_(acaoIniciar ? std::move(acaoIniciar) : AcaoIniciar(ExecutaCliqueIniciar)),
      // Creation order is stacking order, back to front.
      label3_(Controle<QLabel>(this, "Label3", 0, 1035, 6000, 465)),
      image1_(Controle<QLabel>(this, "Image1", 0, 0, 6000, 1050)),
      lblTituloVersao_(Controle<QLabel>(this, "lblTituloVersao", 1920, 1170, 2175, 240)),
      label1_(Controle<QLabel>(this, "Label1", 135, 1890, 2400, 240)),
      line1_(Linha(this, "Line1", 0, 2590, 6030, QColor(255, 255, 255))),
      line2_(Linha(this, "Line2", 0, 2565, 6030, QColor(128, 128, 128))),
      txtAndamento_(Controle<QLineEdit>(this, "txtAndamento", 135, 2160, 5685, 285)),
      // On Label1's row, right of its caption, to txtAndamento's right edge.
      barraAndamento_(Controle<QProgressBar>(this, "barraAndamento", 2655, 1905, 3165, 210)),
      cmdIniciar_(Controle<QPushButton>(this, "cmdIniciar", 1890, 2745, 1005, 375)),
      cmdSair_(Controle<QPushButton>(this, "cmdSair", 3112, 2745, 1005, 375)),
      txtMensagem_(Controle<CaixaRelatorioQt>(this, "txtMensagem", 3555, 1800, 2265, 330)),
      txtZip_(Controle<QLineEdit>(this, "txtZip", 0, 0, 5070, 330)),
      tituloVersao_(*lblTituloVersao_),
      andamento_(*txtAndamento_),
      mensagem_(*txtMensagem_),
      objetoJanela_(*this),
      objetoZip_(*txtZip_),
      mostradorAndamento_(*barraAndamento_) {
  setObjectName(QStringLiteral("frmAtualizaTavo"));
  setWindowTitle(QStringLiteral("Atualizador TAVO"));
  setFixedSize(Pixels(6015), Pixels(3285));

  PintaFundo(label3_, Qt::white);

  image1_->setPixmap(QPixmap(QStringLiteral(":/tavo/banner.jpg")));
  image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lblTituloVersao_->setText(QStringLiteral("TAVO VERSÃO 2005.0.1"));
  lblTituloVersao_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblTituloVersao_->setForegroundRole(QPalette::Highlight);
  PintaFundo(lblTituloVersao_, Qt::white);
  QFont fonteTitulo = lblTituloVersao_->font();
  fonteTitulo.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  fonteTitulo.setStyleHint(QFont::SansSerif);
  fonteTitulo.setPointSizeF(9.75);
  fonteTitulo.setWeight(QFont::Bold);
  lblTituloVersao_->setFont(fonteTitulo);

  label1_->setText(QStringLiteral("Andamento da Atualização"));
  label1_->setForegroundRole(QPalette::Highlight);

  txtAndamento_->setText(QStringLiteral("Clique no botão Iniciar..."));
  txtAndamento_->setEnabled(false);

  barraAndamento_->setRange(0, 1000);
  barraAndamento_->setValue(0);
  barraAndamento_->setTextVisible(true);
  barraAndamento_->setAlignment(Qt::AlignCenter);
  barraAndamento_->setFocusPolicy(Qt::NoFocus);
  // Stays hidden until `mostradorAndamento_` is told of an amount and shows it.
  barraAndamento_->hide();

  cmdIniciar_->setText(QStringLiteral("Iniciar"));
  cmdSair_->setText(QStringLiteral("Sair"));
  for (QPushButton* botao : {cmdIniciar_, cmdSair_}) {
    botao->setAutoDefault(false);
    botao->setDefault(false);
  }

  txtMensagem_->setReadOnly(true);
  // setReadOnly sets interaction flags of its own, so these must come after it to let the operator
  // select and copy by keyboard as well.
  txtMensagem_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  txtMensagem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtMensagem_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  {
    QPalette paleta = txtMensagem_->palette();
    paleta.setColor(QPalette::Text, QColor(192, 0, 0));
    txtMensagem_->setPalette(paleta);
  }
  txtMensagem_->hide();

  txtZip_->setText(QStringLiteral(
      "Esta TextBox é usado internamente pelo AddZip, podendo fica escondida do usuário."));
  // Never shown by this class, but `objetoZip_` refers to it, so the control has to exist.
  txtZip_->hide();

  setTabOrder(txtAndamento_, cmdIniciar_);
  setTabOrder(cmdIniciar_, cmdSair_);
  setTabOrder(cmdSair_, txtMensagem_);
  setTabOrder(txtMensagem_, txtZip_);
  cmdIniciar_->setFocus();

  connect(cmdIniciar_, &QPushButton::clicked, this, [this] { cmdIniciar_Click(); });
  // Goes through close() and so through closeEvent, which refuses it while a run is working.
  connect(cmdSair_, &QPushButton::clicked, this, [this] { close(); });
}

FrmAtualizaTavo::~FrmAtualizaTavo() = default;

// Start-up can fail in two ways: a failure that ExecutaAvisandoFalha answers with false, giving
// kStatusFalha, or ProgramaEncerrado, which brings its own status. Neither emits `encerrado`; the
// caller learns of it from the return value.
bool FrmAtualizaTavo::Carrega() {
  try {
    if (ExecutaAvisandoFalha(programa_.janela, FaseDaFalha::Inicio,
                             [&] { Form_Load(programa_, tituloVersao_); }))
      return true;
    status_ = kStatusFalha;
  } catch (const ProgramaEncerrado& fim) {
    status_ = fim.status;
  }
  // Sets the latch, so a later close emits nothing either.
  encerrado_ = true;
  return false;
}

void FrmAtualizaTavo::MostraCentralizada() {
  // Without any screen to measure, the window is shown wherever the system puts it.
  const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!tela) {
    show();
    return;
  }
  const QRect area = tela->availableGeometry();
  move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area).topLeft());
  show();
  // The frame is known only once the window is on the screen; centre the
  // window with its frame.
  QRect quadro = frameGeometry();
  // The first move centred the size without the frame; a title bar of 30 pixels, for instance,
  // leaves the whole about 15 too low.
  quadro.moveCenter(area.center());
  if (quadro.topLeft() != frameGeometry().topLeft()) move(quadro.topLeft());
}

// Nothing in this class enables the button again, so after this call the window offers no second
// run.
void FrmAtualizaTavo::DesabilitaIniciar() {
  cmdIniciar_->setEnabled(false);
}

// Three outcomes: the action returns, and the window stays open for reading or another click; the
// program is ended with a status of its own; or a failure was reported, and it ends with
// kStatusFalha. An action that returns early without disabling the button can be started again.
void FrmAtualizaTavo::cmdIniciar_Click() {
  // Nothing may leave this slot: the toolkit's event loop is no place for
  // an exception.
  executando_ = true;
  try {
    if (ExecutaAvisandoFalha(programa_.janela, FaseDaFalha::Atualizacao,
                             [&] { acaoIniciar_(programa_, *this); })) {
      // Must be cleared here, or closeEvent would go on refusing to close the window.
      executando_ = false;
      // isVisibleTo asks whether the report box was shown within the window, which holds even if
      // the window itself is hidden. The status is only stored; closeEvent emits it when the
      // operator closes the window.
      if (txtMensagem_->isVisibleTo(this)) status_ = kStatusRelatorioErro;
      return;
    }
  } catch (const ProgramaEncerrado& fim) {
    Encerra(fim.status);
    return;
  }
  Encerra(kStatusFalha);
}

// Later calls do nothing, so the first status stands. The window is hidden, not closed, and the
// signal comes last because directly connected slots run inside the emit and must find the state
// already set.
void FrmAtualizaTavo::Encerra(int status) {
  if (encerrado_) return;
  encerrado_ = true;
  executando_ = false;
  status_ = status;
  hide();
  emit encerrado(status_);
}

void FrmAtualizaTavo::closeEvent(QCloseEvent* evento) {
  // While the update run works, the window must stay: the run would go on
  // writing into controls that are gone.
  if (executando_ && !encerrado_) {
    evento->ignore();
    return;
  }
  evento->accept();
  // After Encerra the end has already been told, so the event is accepted without a second signal.
  if (!encerrado_) {
    encerrado_ = true;
    emit encerrado(status_);
  }
}

}  // namespace tavo
