// The installed program on a real X display: started from a copy of its
// package folder, driven with xdotool like an operator would, its exit
// status checked. Arguments: the installed folder and the banner JPEG.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/xvfb_apoio.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

fs::path g_instalado;
QString g_banner;

using teste::Roda;
constexpr int kEspera = teste::kEsperaPasso;

// A package folder copied from the installed one, with a drive C: and a
// settings file of its own.
class Pacote : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(g_instalado / "AtualizaTavo")) << g_instalado;
    fs::create_directories(raiz_ / "c");
    fs::copy(g_instalado, pasta_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    Configuracao("[unidades]\nC = " + (raiz_ / "c").string() + "\n");
  }

  void TearDown() override {
    if (programa_.state() != QProcess::NotRunning) {
      programa_.kill();
      programa_.waitForFinished(kEspera);
    }
  }

  void Configuracao(const std::string& texto) { teste::EscreveArquivo(raiz_ / "tavo.ini", texto); }

  void Inicia() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ATUALIZATAVO_CONFIG", QString::fromStdString((raiz_ / "tavo.ini").string()));
    env.remove("QT_QPA_PLATFORM");
    programa_.setProcessEnvironment(env);
    programa_.setWorkingDirectory(QString::fromStdString(raiz_.caminho().string()));
    programa_.start(QString::fromStdString((pasta_ / "AtualizaTavo").string()), {});
    ASSERT_TRUE(programa_.waitForStarted(kEspera));
  }

  // The visible window of the program with exactly this title, waiting
  // for it to appear.
  QString Janela(const QString& titulo) {
    return teste::JanelaDoProcesso(programa_.processId(), titulo);
  }

  bool HaJanela(const QString& titulo) {
    return teste::HaJanelaDoProcesso(programa_.processId(), titulo);
  }

  // Waits for the program to end and returns its exit status.
  int Fim() { return teste::FimDoProcesso(programa_); }

  // The client area of a window as it is on the screen.
  static QImage Captura(const QString& janela) { return teste::CapturaJanela(janela); }

  teste::PastaTemporaria raiz_;
  fs::path pasta_ = raiz_ / "c" / "pacote";
  QProcess programa_;
};

TEST_F(Pacote, JanelaMostraOBannerESairTerminaComZero) {
  teste::EscreveArquivo(pasta_ / "controle_versao.txt", "2005.1\r\n2005.2\r\n");
  Inicia();
  const QString janela = Janela("Atualizador TAVO");
  ASSERT_FALSE(janela.isEmpty());

  const QString geometria = Roda("xdotool", {"getwindowgeometry", "--shell", janela});
  EXPECT_TRUE(geometria.contains("WIDTH=401")) << geometria.toStdString();
  EXPECT_TRUE(geometria.contains("HEIGHT=219")) << geometria.toStdString();

  // Let the window paint itself before it is looked at.
  QImage tela;
  for (int i = 0; i < 50; ++i) {
    tela = Captura(janela);
    if (tela.size() == QSize(401, 219) && tela.pixel(200, 171) != tela.pixel(200, 172)) break;
    QThread::msleep(100);
  }
  ASSERT_EQ(tela.size(), QSize(401, 219));
  if (const char* destino = std::getenv("TAVO_CAPTURA_JANELA")) tela.save(destino);

  const QImage banner = QImage(g_banner).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(banner.size(), QSize(400, 70));
  int diferentes = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 400; ++x) {
      const QRgb a = tela.pixel(x, y), b = banner.pixel(x, y);
      if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
          qAbs(qBlue(a) - qBlue(b)) > 8)
        ++diferentes;
    }
  EXPECT_EQ(diferentes, 0) << "o banner na tela difere do desenhado";

  // The white band, the version caption written on it, and the separator.
  EXPECT_EQ(tela.pixel(20, 85) & 0xffffff, 0xffffffu);
  int tinta = 0;
  for (int y = 78; y < 94; ++y)
    for (int x = 128; x < 273; ++x)
      if ((tela.pixel(x, y) & 0xffffff) != 0xffffff) ++tinta;
  EXPECT_GT(tinta, 50) << "a versão não aparece sobre a faixa branca";
  EXPECT_EQ(tela.pixel(100, 171) & 0xffffff, 0x808080u);
  EXPECT_EQ(tela.pixel(100, 172) & 0xffffff, 0xffffffu);

  // Sair: the button at 207,183, 67 by 25.
  Roda("xdotool", {"mousemove", "--window", janela, "240", "195", "click", "1"});
  EXPECT_EQ(Fim(), 0);
}

struct Falta {
  const char* nome;
  bool comControle;
  const char* configuracao;  // nullptr: the package's own
};

class FalhaNaPartida : public Pacote, public ::testing::WithParamInterface<Falta> {};

TEST_P(FalhaNaPartida, AvisoDeErroETerminaComDois) {
  const Falta& f = GetParam();
  if (f.comControle) teste::EscreveArquivo(pasta_ / "controle_versao.txt", "2005.1\r\n");
  if (f.configuracao) Configuracao(f.configuracao);
  Inicia();

  const QString caixa = Janela("AtualizaTavo");
  ASSERT_FALSE(caixa.isEmpty());
  // The box comes before the window, which is never shown.
  EXPECT_FALSE(HaJanela("Atualizador TAVO"));

  // OK: the box takes the key once it has the focus; a box that maps
  // late misses the first one, so press again until the program is gone.
  for (int tentativa = 0; tentativa < 4 && programa_.state() != QProcess::NotRunning; ++tentativa) {
    Roda("xdotool", {"windowfocus", "--sync", caixa}, false);
    Roda("xdotool", {"key", "Return"}, false);
    programa_.waitForFinished(5000);
  }
  EXPECT_EQ(Fim(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Partida, FalhaNaPartida,
    ::testing::Values(Falta{"sem_arquivo_de_controle", false, nullptr},
                      Falta{"configuracao_ilegivel", true, "[unidades]\nesta linha não vale\n"}),
    [](const ::testing::TestParamInfo<Falta>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace tavo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s PASTA_INSTALADA BANNER.jpg\n", argv[0]);
    return 2;
  }
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr,
                 "janela_xvfb_test: no X display (DISPLAY is not set); run the tests through "
                 "scripts/with-display.sh\n");
    return 1;
  }
  tavo::g_instalado = argv[1];
  tavo::g_banner = QString::fromLocal8Bit(argv[2]);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
