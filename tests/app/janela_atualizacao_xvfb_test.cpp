// A whole update through the real window on an X display, as an operator
// does it: Iniciar, then either the success box and its OK, or the error
// report in the enlarged text box and Sair. Each case has a school of its
// own (a drive C: with a web root and a demo database) and a package made
// from the installed program. Arguments: the installed folder and the demo
// database tool.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/xvfb_apoio.h"
#include "tests/falhas/processo_em_curso.h"
#include "tests/support/fotografia_arvore.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using teste::EscreveArquivo;
using teste::LeArquivo;
using teste::Roda;

fs::path g_instalado;
QString g_bancoDemo;

// The whole update of a small demo school takes a few seconds; under a
// loaded machine it may take many more.
constexpr int kEsperaAtualizacao = 60000;

// Never the shipped password, so that no run passes by falling back to it.
constexpr const char* kSenha = "senha-de-teste-janela";

// Controls in pixels (twips / 15) in the client area.
constexpr int kLargura = 401, kAltura = 219;
constexpr int kIniciarX = 1890 / 15 + 1005 / 30, kIniciarY = 2745 / 15 + 375 / 30;
constexpr int kSairX = 3112 / 15 + 1005 / 30, kSairY = kIniciarY;
constexpr QRect kRetIniciar(126, 183, 67, 25), kRetSair(207, 183, 67, 25);
// txtMensagem once the report is shown: 6045 by 2535 twips at the corner,
// one column wider than the client area, so its right edge is never seen.
constexpr int kMensagemAltura = 2535 / 15;  // 169: rows 0 to 168

const char* const kCabecalho =
    ">>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO <<<<<<<<<<<<\r\n\r\n"
    "COPIE A DESCRIÇÃO DO(S) ERRO(S) ABAIXO E ENCAMINHE PARA O SUPORTE DO TAVO\r\n\r\n";

int Luz(QRgb p) {
  return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

// White, or text drawn in dark red (192, 0, 0) on white with the edges of
// its glyphs blended in: every such pixel lies on the line between the two.
bool FundoOuTintaVermelha(QRgb p) {
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  return qAbs(g - b) <= 6 && r >= g && qAbs((r - g) * 63 - (255 - r) * 192) <= 24 * 63;
}
bool QuaseVermelhoEscuro(QRgb p) {
  return qAbs(qRed(p) - 192) <= 40 && qGreen(p) <= 60 && qBlue(p) <= 60;
}

// The darkest pixel in a rectangle: the button's caption.
int MenorLuz(const QImage& tela, const QRect& r) {
  int menor = 255;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) menor = qMin(menor, Luz(tela.pixel(x, y)));
  return menor;
}

// Whether the screen shows the error report in the enlarged text box; when
// not, why.
bool MostraRelatorio(const QImage& tela, std::string* porque) {
  if (tela.size() != QSize(kLargura, kAltura)) {
    *porque = "a janela não tem 401 por 219 pixels";
    return false;
  }
  // The text area of the box: inside its frame, left of its scroll bar.
  int vermelhoEscuro = 0, estranhos = 0, total = 0;
  for (int y = 3; y < kMensagemAltura - 3; ++y)
    for (int x = 3; x < 370; ++x) {
      const QRgb p = tela.pixel(x, y);
      ++total;
      if (QuaseVermelhoEscuro(p)) ++vermelhoEscuro;
      if (!FundoOuTintaVermelha(p)) ++estranhos;
    }
  if (vermelhoEscuro < 200) {
    *porque = "quase nenhum texto vermelho escuro no canto superior esquerdo (" +
              std::to_string(vermelhoEscuro) + " pixels)";
    return false;
  }
  // The banner, the labels and the progress box are covered: nothing but
  // white and red text remains there.
  if (estranhos * 200 > total) {
    *porque = std::to_string(estranhos) + " de " + std::to_string(total) +
              " pixels da área do texto não são nem fundo branco nem texto vermelho";
    return false;
  }
  return true;
}

// A message box as the program must show it, drawn by this process, and
// how far down it goes before its buttons (whose look depends on focus and
// on where the pointer is).
struct CaixaEsperada {
  QImage imagem;
  int alturaSemBotoes = 0;
};

CaixaEsperada DesenhaCaixa(QMessageBox::Icon icone, const QString& texto) {
  QMessageBox caixa(icone, "AtualizaTavo", texto, QMessageBox::Ok);
  caixa.setTextFormat(Qt::PlainText);
  caixa.setAttribute(Qt::WA_DontShowOnScreen);
  caixa.show();
  QCoreApplication::processEvents();
  CaixaEsperada e;
  e.imagem = caixa.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto* botoes = caixa.findChild<QDialogButtonBox*>();
  e.alturaSemBotoes = botoes ? botoes->geometry().top() : e.imagem.height();
  caixa.hide();
  return e;
}

// Pixels above the buttons that differ; every one when the sizes differ.
int Diferentes(const QImage& vista, const CaixaEsperada& esperada) {
  if (vista.size() != esperada.imagem.size()) return vista.width() * vista.height() + 1;
  int n = 0;
  for (int y = 0; y < esperada.alturaSemBotoes; ++y)
    for (int x = 0; x < vista.width(); ++x) {
      const QRgb a = vista.pixel(x, y), b = esperada.imagem.pixel(x, y);
      if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
          qAbs(qBlue(a) - qBlue(b)) > 8)
        ++n;
    }
  return n;
}

class AtualizacaoNaJanela : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(g_instalado / "AtualizaTavo")) << g_instalado;
    const fs::path tavo = RaizWeb() / "tavo";
    fs::create_directories(tavo / "bd");
    EscreveArquivo(tavo / "index.asp", "versão antiga\r\n");
    EscreveArquivo(Configuracao(), std::string("[banco]\nsenha = ") + kSenha +
                                       "\n[unidades]\nC = " + unidadeC_.string() + "\n");
    Roda(g_bancoDemo, {QString::fromStdString(Banco().string())}, true, nullptr,
         teste::kEsperaPasso, Ambiente());

    fs::copy(g_instalado, pacote_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    EscreveArquivo(pacote_ / "controle_versao.txt", "2005.1\r\n2005.2\r\n");
    EscreveArquivo(pacote_ / "Arquivos_Atualizados" / "Tavo" / "index.asp", "versão nova\r\n");
  }

  void TearDown() override {
    if (programa_.state() != QProcess::NotRunning) {
      programa_.kill();
      programa_.waitForFinished(teste::kEsperaPasso);
    }
  }

  fs::path RaizWeb() const { return unidadeC_ / "inetpub" / "wwwroot"; }
  std::string Diario() const {
    const fs::path arquivo = RaizWeb() / "tavo" / "bkp_atualizacao" / "atualizacao.log";
    return fs::exists(arquivo) ? LeArquivo(arquivo) : std::string();
  }
  fs::path Banco() const { return RaizWeb() / "tavo" / "bd" / "QUEL_DAT.mdb"; }
  fs::path Configuracao() const { return raiz_ / "atualizatavo.ini"; }

  QProcessEnvironment Ambiente() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ATUALIZATAVO_CONFIG", QString::fromStdString(Configuracao().string()));
    env.remove("QT_QPA_PLATFORM");
    return env;
  }

  // One query through the sqlcipher shell; one line a row.
  std::vector<std::string> Sql(const std::string& consulta) {
    QProcess p;
    p.start("sqlcipher",
            {"-batch", "-noheader", "-list", QString::fromStdString(Banco().string())});
    p.write(QByteArray::fromStdString("PRAGMA key = '" + std::string(kSenha) + "';\n" + consulta +
                                      ";\n"));
    p.closeWriteChannel();
    std::vector<std::string> linhas;
    if (!p.waitForFinished(teste::kEsperaPasso) || p.exitCode() != 0) {
      ADD_FAILURE() << "sqlcipher: " << p.readAllStandardError().toStdString();
      return linhas;
    }
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
      if (!l.isEmpty() && l != "ok") linhas.push_back(l.toStdString());
    return linhas;
  }

  // Starts the program from its package as the operator does, with no
  // arguments; returns its main window, painted and out of the way.
  QString Inicia() {
    programa_.setProcessEnvironment(Ambiente());
    // Elsewhere on purpose: the program finds its package by its own place.
    programa_.setWorkingDirectory(QString::fromStdString(raiz_.caminho().string()));
    programa_.start(QString::fromStdString((pacote_ / "AtualizaTavo").string()), {});
    if (!programa_.waitForStarted(teste::kEsperaPasso)) {
      ADD_FAILURE() << "AtualizaTavo não iniciou";
      return {};
    }
    const QString janela = teste::EsperaJanela(programa_, "Atualizador TAVO", teste::kEsperaPasso);
    if (janela.isEmpty()) {
      ADD_FAILURE() << "a janela \"Atualizador TAVO\" não apareceu"
                    << (programa_.state() == QProcess::NotRunning
                            ? "; o programa terminou com " + std::to_string(programa_.exitCode()) +
                                  ": " + programa_.readAllStandardError().toStdString()
                            : std::string());
      return {};
    }
    // Other window tests on the same display put their windows at the
    // centre of the screen; a click or a capture must reach this one.
    Roda("xdotool", {"windowmove", janela, "0", "0"});

    // Painted: the banner is there and the etched separator is drawn.
    for (int i = 0; i < 100; ++i) {
      antes_ = teste::CapturaJanela(janela);
      if (antes_.size() == QSize(kLargura, kAltura) &&
          (antes_.pixel(100, 171) & 0xffffff) == 0x808080u &&
          (antes_.pixel(100, 172) & 0xffffff) == 0xffffffu)
        return janela;
      QThread::msleep(100);
    }
    ADD_FAILURE() << "a janela não se desenhou";
    return {};
  }

  void Clica(const QString& janela, int x, int y) {
    Roda("xdotool",
         {"mousemove", "--window", janela, QString::number(x), QString::number(y), "click", "1"});
  }

  // Gives the window the keyboard and presses the keys, one after another.
  void Teclas(const QString& janela, const QStringList& teclas) {
    Roda("xdotool", {"windowfocus", "--sync", janela});
    for (const QString& tecla : teclas) Roda("xdotool", {"key", "--clearmodifiers", tecla});
  }

  // Copies with ctrl+c from the window and returns what reached the
  // clipboard; empty when nothing did.
  QString Copia(const QString& janela, const QStringList& antesDeCopiar = {}) {
    const QString marca = "(nada foi copiado)";
    QClipboard* area = QApplication::clipboard();
    area->setText(marca);
    QStringList teclas = antesDeCopiar;
    teclas << "ctrl+c";
    Teclas(janela, teclas);
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < teste::kEsperaPasso) {
      QCoreApplication::processEvents();
      const QString texto = area->text();
      if (texto != marca) return texto;
      QThread::msleep(50);
    }
    return {};
  }

  int Fim() { return teste::FimDoProcesso(programa_); }

  teste::PastaTemporaria raiz_;
  fs::path unidadeC_ = raiz_ / "c";
  fs::path pacote_ = unidadeC_ / "pacote";
  QProcess programa_;
  QImage antes_;  // the window as it was first shown
};

TEST_F(AtualizacaoNaJanela, SucessoMostraACaixaEOKTerminaComZero) {
  EscreveArquivo(pacote_ / "2005.2.txt",
                 "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n");
  const QString janela = Inicia();
  ASSERT_FALSE(janela.isEmpty());
  const QDate dia = QDate::currentDate();

  Clica(janela, kIniciarX, kIniciarY);
  const QString caixa = teste::EsperaJanela(programa_, "AtualizaTavo", kEsperaAtualizacao);
  ASSERT_FALSE(caixa.isEmpty()) << "nenhuma caixa AtualizaTavo em " << kEsperaAtualizacao / 1000
                                << " s; o programa terminou com " << programa_.exitCode() << ": "
                                << programa_.readAllStandardError().toStdString();

  // The box's text and icon, compared with the same box drawn here: the
  // program and this test share the toolkit, its style and the fonts.
  const CaixaEsperada esperada =
      DesenhaCaixa(QMessageBox::Information, "Atualização Finalizada com sucesso!");
  int diferentes = -1;
  QImage vista;
  for (int i = 0; i < 50 && diferentes != 0; ++i) {
    if (i) QThread::msleep(100);
    vista = teste::CapturaJanela(caixa);
    diferentes = Diferentes(vista, esperada);
  }
  if (const char* destino = std::getenv("TAVO_CAPTURA_SUCESSO")) vista.save(destino);
  EXPECT_EQ(diferentes, 0) << "a caixa não mostra \"Atualização Finalizada com sucesso!\" com o "
                              "ícone de informação ("
                           << vista.width() << "x" << vista.height() << " contra "
                           << esperada.imagem.width() << "x" << esperada.imagem.height() << ")";

  // OK: a box that maps late misses the first key; press until it is gone.
  for (int i = 0; i < 4 && programa_.state() != QProcess::NotRunning; ++i) {
    Teclas(caixa, {"Return"});
    programa_.waitForFinished(5000);
  }
  EXPECT_EQ(Fim(), 0);

  EXPECT_EQ(LeArquivo(RaizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
  EXPECT_EQ(Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
  EXPECT_EQ(Sql("select count(*) from AVE_AVISO"), std::vector<std::string>{"0"});
  // Named from the installed version and the day of the run.
  bool guardado = false;
  for (const QDate& d : {dia, QDate::currentDate()}) {
    const fs::path zip = RaizWeb() / "tavo" / "bkp_atualizacao" /
                         ("DADOS_2005.1.x_" + d.toString("ddMMyyyy").toStdString() + ".zip");
    if (fs::exists(zip)) {
      guardado = true;
      EXPECT_EQ(Roda("unzip", {"-Z1", QString::fromStdString(zip.string())}).toStdString(),
                "QUEL_DAT.mdb");
    }
  }
  EXPECT_TRUE(guardado) << "nenhuma cópia de segurança DADOS_2005.1.x_"
                        << dia.toString("ddMMyyyy").toStdString() << ".zip";

  // The window's run is in the journal, from its start to its status.
  const std::string diario = Diario();
  for (const char* evento :
       {" início: AtualizaTavo 1.00 (janela), pasta do programa ", " pacote: TAVO VERSÃO 2005.2\n",
        " andamento: Aguarde! Criando cópia de segurança...\n",
        " mensagem: AtualizaTavo: Atualização Finalizada com sucesso!\n",
        " fim: situação 0 (sucesso)\n"})
    EXPECT_NE(diario.find(evento), std::string::npos) << evento << "\n" << diario;
  EXPECT_EQ(diario.find(kSenha), std::string::npos);
}

TEST_F(AtualizacaoNaJanela, RelatorioNaCaixaAumentadaESairTerminaComUm) {
  EscreveArquivo(pacote_ / "2005.2.txt", "INSERT INTO tabela_inexistente VALUES (1)\r\nGO\r\n");
  const QString janela = Inicia();
  ASSERT_FALSE(janela.isEmpty());

  Clica(janela, kIniciarX, kIniciarY);
  QImage tela;
  std::string porque = "nada capturado";
  QElapsedTimer relogio;
  relogio.start();
  bool mostrou = false;
  while (!mostrou && relogio.elapsed() < kEsperaAtualizacao) {
    programa_.waitForFinished(200);
    ASSERT_EQ(programa_.state(), QProcess::Running)
        << "o programa terminou (" << programa_.exitCode()
        << ") sem mostrar o relatório: " << programa_.readAllStandardError().toStdString();
    if (teste::HaJanelaDoProcesso(programa_.processId(), "AtualizaTavo")) {
      const QString caixa = teste::JanelaDoProcesso(programa_.processId(), "AtualizaTavo");
      FAIL() << "uma caixa de mensagem em vez do relatório: " << Copia(caixa).toStdString();
    }
    tela = teste::CapturaJanela(janela);
    mostrou = MostraRelatorio(tela, &porque);
  }
  if (const char* destino = std::getenv("TAVO_CAPTURA_RELATORIO")) tela.save(destino);
  ASSERT_TRUE(mostrou) << "o relatório não apareceu em " << kEsperaAtualizacao / 1000
                       << " s: " << porque;

  // The window stays, at its size; the box ends above the separator, which
  // stays as it was, and so does everything below it but the buttons.
  QThread::msleep(300);
  tela = teste::CapturaJanela(janela);
  ASSERT_TRUE(MostraRelatorio(tela, &porque)) << porque;
  EXPECT_EQ(programa_.state(), QProcess::Running);
  EXPECT_NE(tela.pixel(200, kMensagemAltura - 1), tela.pixel(200, kMensagemAltura))
      << "a borda de baixo da caixa não está na linha 168";
  int diferentes = 0;
  for (int y = kMensagemAltura; y < kAltura; ++y)
    for (int x = 0; x < kLargura; ++x) {
      const QPoint p(x, y);
      if (kRetIniciar.adjusted(-2, -2, 2, 2).contains(p) ||
          kRetSair.adjusted(-2, -2, 2, 2).contains(p))
        continue;
      if (tela.pixel(p) != antes_.pixel(p)) ++diferentes;
    }
  EXPECT_EQ(diferentes, 0) << "abaixo da caixa a janela mudou fora dos botões";
  for (int x = 0; x < kLargura; ++x) {
    EXPECT_EQ(tela.pixel(x, 171) & 0xffffff, 0x808080u) << "linha cinza, x = " << x;
    EXPECT_EQ(tela.pixel(x, 172) & 0xffffff, 0xffffffu) << "linha branca, x = " << x;
    if (HasFailure()) break;
  }
  // Both buttons are there with their captions; Iniciar's is greyed out.
  EXPECT_LT(MenorLuz(tela, kRetSair), 100) << "Sair sem legenda";
  EXPECT_GT(MenorLuz(tela, kRetIniciar), MenorLuz(antes_, kRetIniciar) + 40)
      << "Iniciar não parece desabilitado";

  // The operator copies the report; typing into it changes nothing.
  Clica(janela, 150, 60);
  const QString copiado = Copia(janela, {"ctrl+a", "x", "Delete", "BackSpace", "ctrl+a"});
  const std::string texto = copiado.toStdString();
  ASSERT_EQ(texto.rfind(kCabecalho, 0), 0u) << texto;
  // The copy keeps the report's own CR LF line ends.
  const QStringList linhas = copiado.mid(QString(kCabecalho).size()).split(QStringLiteral("\r\n"));
  ASSERT_EQ(linhas.size(), 4) << texto;
  EXPECT_EQ(linhas[0].toStdString(), ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.2");
  EXPECT_TRUE(linhas[1].startsWith("DESCRIÇÃO: ")) << texto;
  EXPECT_TRUE(linhas[1].contains("tabela_inexistente")) << texto;
  EXPECT_EQ(linhas[2].toStdString(), "SQL:  INSERT INTO tabela_inexistente VALUES (1)");
  // The failure's description once more ends the report.
  EXPECT_EQ(linhas[3], linhas[1].mid(QString("DESCRIÇÃO: ").size()));
  EXPECT_EQ(texto.find(kSenha), std::string::npos);

  // The report stays until the operator leaves.
  EXPECT_EQ(programa_.state(), QProcess::Running);
  Clica(janela, kSairX, kSairY);
  EXPECT_EQ(Fim(), 1);

  // The web files were copied before the database failed; the failed
  // version is not recorded.
  EXPECT_EQ(LeArquivo(RaizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
  EXPECT_EQ(Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});

  // The window is gone; the whole report is in the journal, as shown.
  const std::string diario = Diario();
  EXPECT_NE(diario.find(" relatório: >>>>>>>>>>>> OCORRERAM ERROS AO ATUALIZAR O TAVO "
                        "<<<<<<<<<<<<\n"),
            std::string::npos)
      << diario;
  EXPECT_NE(diario.find(" relatório: >>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.2\n"),
            std::string::npos)
      << diario;
  EXPECT_NE(diario.find(" relatório: SQL:  INSERT INTO tabela_inexistente VALUES (1)\n"),
            std::string::npos)
      << diario;
  EXPECT_TRUE(diario.ends_with(" fim: situação 1 (relatório de erros)\n")) << diario;
  EXPECT_EQ(diario.find(kSenha), std::string::npos);
}

// The backup's long waits run beside the window, which answers meanwhile:
// with the holder of the database stopped (kill -STOP), the run waits for
// it inside the backup, and the window, covered and uncovered by another,
// draws itself again. Let go, the run ends as always.
TEST_F(AtualizacaoNaJanela, JanelaSeRedesenhaEnquantoOBackupEspera) {
  EscreveArquivo(pacote_ / "2005.2.txt",
                 "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n");
  const QString janela = Inicia();
  ASSERT_FALSE(janela.isEmpty());

  // The holder is stopped the moment it appears, long before it has
  // opened the database: a watcher looks for it from before the click.
  const pid_t pai = static_cast<pid_t>(programa_.processId());
  std::atomic<pid_t> parado{-1};
  std::atomic<bool> desiste{false};
  std::thread vigia([&] {
    (void)teste::Aguarda(
        [&] {
          const pid_t r = teste::RetentorDe(pai);
          if (r > 0 && ::kill(r, SIGSTOP) == 0) parado = r;
          return parado > 0 || desiste;
        },
        std::chrono::milliseconds(kEsperaAtualizacao));
  });
  struct Continua {
    std::atomic<pid_t>& pid;
    std::atomic<bool>& desiste;
    std::thread& vigia;
    ~Continua() {
      desiste = true;
      vigia.join();
      if (pid > 0) ::kill(pid, SIGCONT);
    }
  } continua{parado, desiste, vigia};

  Clica(janela, kIniciarX, kIniciarY);
  ASSERT_TRUE(teste::Aguarda([&] { return parado > 0 || !teste::Vivo(pai); },
                             std::chrono::milliseconds(kEsperaAtualizacao)));
  const pid_t retentor = parado;
  ASSERT_GT(retentor, 0) << "o programa terminou sem reter o banco";

  // Another window over it, in a colour the program never draws.
  const QColor magenta(255, 0, 255);
  QWidget cobertura(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  QPalette paleta = cobertura.palette();
  paleta.setColor(QPalette::Window, magenta);
  cobertura.setPalette(paleta);
  cobertura.setAutoFillBackground(true);
  cobertura.setGeometry(QGuiApplication::primaryScreen()->geometry());
  cobertura.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cobertura));
  auto Magentas = [&] {
    const QImage tela = teste::CapturaJanela(janela);
    int n = 0;
    for (int y = 0; y < tela.height(); ++y)
      for (int x = 0; x < tela.width(); ++x)
        if ((tela.pixel(x, y) & 0xffffff) == (magenta.rgb() & 0xffffff)) ++n;
    return n;
  };
  bool coberta = false;
  for (int i = 0; i < 100 && !coberta; ++i) {
    QCoreApplication::processEvents();
    coberta = Magentas() > kLargura * kAltura / 2;
    if (!coberta) QThread::msleep(20);
  }
  ASSERT_TRUE(coberta) << "a janela de cobertura não ficou sobre a do programa";

  cobertura.hide();
  QCoreApplication::processEvents();
  QElapsedTimer relogio;
  relogio.start();
  int restantes = -1;
  while (relogio.elapsed() < teste::kEsperaPasso && (restantes = Magentas()) != 0) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_EQ(restantes, 0) << "a janela não se redesenhou enquanto o backup esperava";
  // It was all while the backup waited: the holder is still stopped and
  // no box came.
  EXPECT_EQ(programa_.state(), QProcess::Running);
  EXPECT_TRUE(teste::Vivo(retentor));
  EXPECT_FALSE(teste::HaJanelaDoProcesso(programa_.processId(), "AtualizaTavo"));

  ::kill(retentor, SIGCONT);
  const QString caixa = teste::EsperaJanela(programa_, "AtualizaTavo", kEsperaAtualizacao);
  ASSERT_FALSE(caixa.isEmpty()) << programa_.readAllStandardError().toStdString();
  for (int i = 0; i < 4 && programa_.state() != QProcess::NotRunning; ++i) {
    Teclas(caixa, {"Return"});
    programa_.waitForFinished(5000);
  }
  EXPECT_EQ(Fim(), 0);
  EXPECT_EQ(Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.2.x"});
}

// Iniciar checks first. With a script missing, a box lists what would stop
// the update and asks; Não (the default, Enter) leaves the drive and the
// window as they were; Sim runs the update as before, to its report.
TEST_F(AtualizacaoNaJanela, IniciarVerificaAntesNaoNadaMudaSimAtualiza) {
  // No 2005.2.txt in the package: the check says [impede].
  fs::create_directories(RaizWeb() / "tavo" / "bkp_atualizacao");
  EscreveArquivo(RaizWeb() / "tavo" / "bkp_atualizacao" / "atualizacao.log", "linha anterior\n");
  const QString janela = Inicia();
  ASSERT_FALSE(janela.isEmpty());
  // The journal is the one file the question goes to.
  const std::set<std::string> diario = {"c/inetpub/wwwroot/tavo/bkp_atualizacao/atualizacao.log"};
  const auto antes = teste::FotografiaDaArvore(unidadeC_, diario);

  Clica(janela, kIniciarX, kIniciarY);
  QString caixa = teste::EsperaJanela(programa_, "AtualizaTavo", kEsperaAtualizacao);
  ASSERT_FALSE(caixa.isEmpty()) << "nenhuma pergunta; o programa terminou com "
                                << programa_.exitCode() << ": "
                                << programa_.readAllStandardError().toStdString();
  // What the box asks is in the journal as it was shown.
  const std::string pergunta = Diario();
  EXPECT_NE(pergunta.find(" pergunta: AtualizaTavo: A verificação antes da atualização encontrou "
                          "o que a impediria:"),
            std::string::npos)
      << pergunta;
  EXPECT_NE(pergunta.find("[impede] Versão pendente 2005.2: o script 2005.2.txt não foi "
                          "encontrado"),
            std::string::npos)
      << pergunta;
  EXPECT_NE(pergunta.find("Deseja atualizar assim mesmo?"), std::string::npos) << pergunta;
  EXPECT_EQ(pergunta.find(kSenha), std::string::npos);

  // Enter answers the default, Não.
  for (int i = 0; i < 4 && teste::HaJanelaDoProcesso(programa_.processId(), "AtualizaTavo"); ++i) {
    Teclas(caixa, {"Return"});
    QThread::msleep(300);
  }
  ASSERT_FALSE(teste::HaJanelaDoProcesso(programa_.processId(), "AtualizaTavo"));
  programa_.waitForFinished(500);
  ASSERT_EQ(programa_.state(), QProcess::Running) << "Não encerrou o programa";
  EXPECT_EQ(teste::FotografiaDaArvore(unidadeC_, diario), antes);
  // The window as it was: Iniciar still enabled, the progress text back.
  // From the progress box down: the labels above are drawn in the
  // highlight colour, which follows whether the window is the active one.
  // Iniciar's caption is as dark as before, so it is still enabled.
  QImage tela;
  int diferentes = -1;
  for (int i = 0; i < 50 && diferentes != 0; ++i) {
    if (i) QThread::msleep(100);
    tela = teste::CapturaJanela(janela);
    diferentes = 0;
    for (int y = 2160 / 15; y < kAltura; ++y)
      for (int x = 0; x < kLargura; ++x) {
        // The buttons are drawn after the focus and the pointer.
        if (kRetIniciar.adjusted(-2, -2, 2, 2).contains(QPoint(x, y)) ||
            kRetSair.adjusted(-2, -2, 2, 2).contains(QPoint(x, y)))
          continue;
        if (tela.pixel(x, y) != antes_.pixel(x, y)) ++diferentes;
      }
  }
  EXPECT_EQ(diferentes, 0) << "a janela mudou depois do Não";
  EXPECT_LT(MenorLuz(tela, kRetIniciar), MenorLuz(antes_, kRetIniciar) + 40)
      << "Iniciar parece desabilitado";

  // Again, and Sim: the update runs as it always has, to its report.
  Clica(janela, kIniciarX, kIniciarY);
  caixa = teste::EsperaJanela(programa_, "AtualizaTavo", kEsperaAtualizacao);
  ASSERT_FALSE(caixa.isEmpty()) << "nenhuma pergunta na segunda vez";
  for (int i = 0; i < 4 && teste::HaJanelaDoProcesso(programa_.processId(), "AtualizaTavo"); ++i) {
    Teclas(caixa, {"alt+s"});
    QThread::msleep(300);
  }
  std::string porque = "nada capturado";
  QElapsedTimer relogio;
  relogio.start();
  bool mostrou = false;
  while (!mostrou && relogio.elapsed() < kEsperaAtualizacao) {
    programa_.waitForFinished(200);
    ASSERT_EQ(programa_.state(), QProcess::Running)
        << "o programa terminou (" << programa_.exitCode()
        << ") sem mostrar o relatório: " << programa_.readAllStandardError().toStdString();
    tela = teste::CapturaJanela(janela);
    mostrou = MostraRelatorio(tela, &porque);
  }
  ASSERT_TRUE(mostrou) << porque;
  Clica(janela, 150, 60);
  const std::string texto = Copia(janela, {"ctrl+a"}).toStdString();
  EXPECT_EQ(texto, std::string(kCabecalho) +
                       ">>>> ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.2\r\n"
                       "DESCRIÇÃO: O arquivio 2005.2.txt não foi encontrado.\r\n"
                       "O arquivio 2005.2.txt não foi encontrado.");
  Clica(janela, kSairX, kSairY);
  EXPECT_EQ(Fim(), 1);
  // As before the check existed: the web files copied, nothing recorded.
  EXPECT_EQ(LeArquivo(RaizWeb() / "tavo" / "index.asp"), "versão nova\r\n");
  EXPECT_EQ(Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.1.x"});
  const std::string registro = Diario();
  EXPECT_NE(registro.find(" resposta: Não\n"), std::string::npos) << registro;
  EXPECT_NE(registro.find(" resposta: Sim\n"), std::string::npos) << registro;
}

}  // namespace
}  // namespace tavo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s PASTA_INSTALADA TAVO_BANCO_DEMO\n", argv[0]);
    return 2;
  }
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr,
                 "janela_atualizacao_xvfb_test: no X display (DISPLAY is not set); run the tests "
                 "through scripts/with-display.sh\n");
    return 1;
  }
  tavo::g_instalado = argv[1];
  tavo::g_bancoDemo = QString::fromLocal8Bit(argv[2]);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
