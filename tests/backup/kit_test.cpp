// The compression library through its entry points, loaded by its path as
// the program loads it, with the archive checked by the standard unzip tool.

#include <dlfcn.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup/kit/azip32.h"
#include "backup/kit/comprime_trecho.h"
#include "backup/kit/deflate_paralelo.h"
#include "tests/backup/ferramentas_zip.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo::teste {
namespace {

namespace fs = std::filesystem;
using kit::kTamanhoTrecho;

template <class Funcao>
Funcao* Entrada(const char* nome) {
  static void* const biblioteca = dlopen(KIT_AZIP32, RTLD_NOW | RTLD_LOCAL);
  void* endereco = biblioteca ? dlsym(biblioteca, nome) : nullptr;
  if (!endereco) throw std::runtime_error(std::string("sem ") + nome + " em " KIT_AZIP32);
  return reinterpret_cast<Funcao*>(endereco);
}

void Inicializa() {
  Entrada<decltype(addZIP_Initialise)>("addZIP_Initialise")();
}
void Nivel(int16_t nivel) {
  Entrada<decltype(addZIP_SetCompressionLevel)>("addZIP_SetCompressionLevel")(nivel);
}
void Inclui(const fs::path& arquivo) {
  Entrada<decltype(addZIP_Include)>("addZIP_Include")(arquivo.c_str());
}
void Nomeia(const fs::path& arquivo) {
  Entrada<decltype(addZIP_ArchiveName)>("addZIP_ArchiveName")(arquivo.c_str());
}
int16_t AddZip() {
  return Entrada<decltype(addZIP)>("addZIP")();
}

class KitZipTest : public ::testing::Test {
 protected:
  KitZipTest() { fs::create_directories(bkp); }

  fs::path Banco(const std::string& bytes) {
    const fs::path arquivo = pasta / "bd" / "QUEL_DAT.mdb";
    EscreveArquivo(arquivo, bytes);
    return arquivo;
  }

  static int16_t Compacta(const fs::path& origem, const fs::path& destino, int16_t nivel = 3) {
    Inicializa();
    Nivel(nivel);
    Inclui(origem);
    Nomeia(destino);
    return AddZip();
  }

  PastaTemporaria pasta;
  const fs::path bkp = pasta / "bkp_atualizacao";
  const fs::path zip = bkp / "DADOS_2005.0.0_06122007.zip";
};

// Sizes around the chunk boundaries: empty, inside one chunk, exactly one,
// and several chunks with a short last one.
class TamanhosTest : public KitZipTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TamanhosTest, ArquivoGuardaSoOArquivoIncluidoComSeusBytes) {
  const std::string dados = DadosDeTeste(GetParam(), static_cast<unsigned>(GetParam()));
  ASSERT_EQ(Compacta(Banco(dados), zip), 0);

  EXPECT_TRUE(UnzipAceita(zip));
  EXPECT_EQ(EntradasDoZip(zip), std::vector<std::string>{"QUEL_DAT.mdb"});
  EXPECT_TRUE(ConteudoDaEntrada(zip, "QUEL_DAT.mdb") == dados) << "bytes differ";
  // Only the archive is left: no temporary file beside it.
  EXPECT_EQ(NomesNaPasta(bkp), std::vector<std::string>{zip.filename().string()});
  // It holds the whole database: owner only.
  struct stat st;
  ASSERT_EQ(stat(zip.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(, TamanhosTest,
                         ::testing::Values(size_t{0}, size_t{1}, kTamanhoTrecho - 1, kTamanhoTrecho,
                                           kTamanhoTrecho + 1, 3 * kTamanhoTrecho + 12345));

// The stored data of a one-chunk file, raw, and the entry's header.
struct EntradaBruta {
  std::string dados;
  int metodo = -1;
  uLong crc = 0;
};

EntradaBruta LeEntradaBruta(const fs::path& arquivoZip) {
  EntradaBruta e;
  unzFile z = unzOpen64(arquivoZip.c_str());
  if (!z) return e;
  unz_file_info64 info{};
  if (unzGoToFirstFile(z) == UNZ_OK &&
      unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
      unzOpenCurrentFile2(z, &e.metodo, nullptr, 1) == UNZ_OK) {
    e.crc = info.crc;
    e.dados.resize(info.compressed_size);
    unzReadCurrentFile(z, e.dados.data(), static_cast<unsigned>(e.dados.size()));
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return e;
}

// Level 0 stores; every level above it compresses. How much smaller each
// level makes the data is the engine's own affair (the one behind levels 1
// to 3 picks its code by the processor), so only what every engine
// promises is asserted: the stream inflates back, and compressible data
// comes out smaller than stored. Levels outside 0 to 9 are brought to the
// nearest, which gives the very bytes of that level.
TEST_F(KitZipTest, NivelDeCompressaoVaiDoGuardadoAoMenor) {
  const std::string dados = DadosDeTeste(2 * kTamanhoTrecho + 300000);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size()));
  std::map<int, std::string> brutos;
  for (const int16_t nivel : {0, 1, 2, 3, 6, 9, -4, 42}) {
    SCOPED_TRACE(nivel);
    fs::remove(zip);
    ASSERT_EQ(Compacta(Banco(dados), zip, nivel), 0);
    EXPECT_TRUE(UnzipAceita(zip));
    EXPECT_TRUE(ConteudoDaEntrada(zip, "QUEL_DAT.mdb") == dados) << "bytes differ";
    const EntradaBruta e = LeEntradaBruta(zip);
    EXPECT_EQ(e.metodo, Z_DEFLATED);
    EXPECT_EQ(e.crc, crc);
    brutos[nivel] = e.dados;
  }
  // Stored blocks: a header of five bytes before every 65535 bytes.
  EXPECT_EQ(brutos[0].size(), dados.size() + 5 * ((kTamanhoTrecho + 65534) / 65535) * 2 +
                                  5 * ((300000 + 65534) / 65535));
  EXPECT_EQ(brutos[0].substr(0, 5), std::string("\x00\xff\xff\x00\x00", 5));
  EXPECT_EQ(brutos[0].substr(5, 65535), dados.substr(0, 65535));
  for (const int16_t nivel : {1, 2, 3, 6, 9}) {
    SCOPED_TRACE(nivel);
    EXPECT_LT(brutos[nivel].size(), brutos[0].size());
    // Not stored: the first block's type is not 0.
    EXPECT_NE((static_cast<unsigned char>(brutos[nivel][0]) >> 1) & 3, 0);
  }
  EXPECT_TRUE(brutos[-4] == brutos[0]);
  EXPECT_TRUE(brutos[42] == brutos[9]);
}

// An encrypted database does not compress: its chunks are stored, without
// the cost of compressing them, and a chunk that does compress among them
// still is; every standard reader takes the one stream they make.
TEST_F(KitZipTest, TrechosGuardadosEComprimidosNumSoArquivo) {
  std::mt19937 sorte(11);
  std::string ruido(kTamanhoTrecho, '\0');
  for (char& c : ruido) c = static_cast<char>(sorte());
  const std::string texto = DadosDeTeste(kTamanhoTrecho, 5);
  const std::string dados = ruido + texto + ruido.substr(0, 70000);
  ASSERT_EQ(Compacta(Banco(dados), zip), 0);

  const EntradaBruta e = LeEntradaBruta(zip);
  // The noise chunk as stored blocks: a five-byte header (not final, 65535
  // bytes) before the bytes themselves.
  EXPECT_EQ(e.dados.substr(0, 5), std::string("\x00\xff\xff\x00\x00", 5));
  EXPECT_TRUE(e.dados.substr(5, 65535) == ruido.substr(0, 65535));
  // The text chunk right after it, compressed: its first block is not stored.
  const size_t segundo = kit::TamanhoGuardado(kTamanhoTrecho);
  ASSERT_GT(e.dados.size(), segundo);
  EXPECT_NE((static_cast<unsigned char>(e.dados[segundo]) >> 1) & 3, 0);
  EXPECT_LT(e.dados.size(), dados.size() - texto.size() / 2);

  EXPECT_TRUE(UnzipAceita(zip));
  EXPECT_TRUE(ConteudoDaEntrada(zip, "QUEL_DAT.mdb") == dados) << "unzip: bytes differ";
  EXPECT_TRUE(ConteudoPeloPython(zip, "QUEL_DAT.mdb") == dados) << "zipfile: bytes differ";
}

TEST_F(KitZipTest, ArquivoDeMesmoNomeEhAfastadoNuncaDestruido) {
  EscreveArquivo(zip, "arquivo da manhã");
  const fs::path primeiro = bkp / "DADOS_2005.0.0_06122007.1.zip";
  const fs::path segundo = bkp / "DADOS_2005.0.0_06122007.2.zip";

  const std::string dados1 = DadosDeTeste(5000, 1);
  ASSERT_EQ(Compacta(Banco(dados1), zip), 0);
  EXPECT_EQ(LeArquivo(primeiro), "arquivo da manhã");
  EXPECT_TRUE(ConteudoDaEntrada(zip, "QUEL_DAT.mdb") == dados1);
  const std::string zipDaTarde = LeArquivo(zip);

  const std::string dados2 = DadosDeTeste(5000, 2);
  ASSERT_EQ(Compacta(Banco(dados2), zip), 0);
  EXPECT_EQ(LeArquivo(primeiro), "arquivo da manhã");
  EXPECT_TRUE(LeArquivo(segundo) == zipDaTarde);
  EXPECT_TRUE(ConteudoDaEntrada(zip, "QUEL_DAT.mdb") == dados2);
  EXPECT_EQ(NomesNaPasta(bkp).size(), 3u);
}

TEST_F(KitZipTest, FalhaNaoDeixaArquivoNemTemporarioEPoupaOAnterior) {
  EscreveArquivo(zip, "cópia anterior");
  EscreveArquivo(pasta / "arquivo", "não é uma pasta");
  const fs::path banco = Banco("dados");
  const struct {
    const char* caso;
    fs::path origem;
    fs::path destino;
    int16_t resultado;
  } casos[] = {
      {"origem ausente", pasta / "bd" / "QUEL_DAT2.mdb", zip, kit::kZipOrigemAusente},
      {"origem é uma pasta", pasta / "bd", zip, kit::kZipOrigemIlegivel},
      {"pasta de destino ausente", banco, pasta / "nao_ha" / "DADOS.zip", kit::kZipPastaAusente},
      {"pasta de destino é um arquivo", banco, pasta / "arquivo" / "DADOS.zip",
       kit::kZipPastaAusente},
  };
  const std::vector<std::string> antesRaiz = NomesNaPasta(pasta.caminho());
  const std::vector<std::string> antesBkp = NomesNaPasta(bkp);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    EXPECT_EQ(Compacta(caso.origem, caso.destino), caso.resultado);
    EXPECT_EQ(NomesNaPasta(pasta.caminho()), antesRaiz);
    EXPECT_EQ(NomesNaPasta(bkp), antesBkp);
    EXPECT_EQ(LeArquivo(zip), "cópia anterior");
    EXPECT_EQ(LeArquivo(pasta / "arquivo"), "não é uma pasta");
  }
}

TEST_F(KitZipTest, SemArquivoOuSemNomeNadaEhFeitoEOPedidoSeGastaNaChamada) {
  const fs::path banco = Banco("dados");
  Inicializa();
  Nomeia(zip);
  EXPECT_EQ(AddZip(), kit::kZipSemPedido);

  Inicializa();
  Inclui(banco);
  EXPECT_EQ(AddZip(), kit::kZipSemPedido);

  ASSERT_EQ(Compacta(banco, zip), 0);
  EXPECT_EQ(AddZip(), kit::kZipSemPedido);
  EXPECT_EQ(NomesNaPasta(bkp), std::vector<std::string>{zip.filename().string()});
}

}  // namespace
}  // namespace tavo::teste
