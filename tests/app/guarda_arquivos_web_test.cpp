#include "app/guarda_arquivos_web.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/lista_da_copia.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

struct Entrada {
  std::string bytes;
  uLong atributos = 0;
  uLong bits = 0;
  uLong metodo = 99;
  tm_unz data{};
};

// Every entry of a zip as a standard reader sees it; `ordem`, when given,
// gets the entry names in the order they stand in the zip.
std::map<std::string, Entrada> LeZip(const fs::path& zip,
                                     std::vector<std::string>* ordem = nullptr) {
  std::map<std::string, Entrada> r;
  std::unique_ptr<void, int (*)(unzFile)> z(unzOpen64(zip.c_str()), unzClose);
  if (!z) {
    ADD_FAILURE() << "o zip não abre: " << zip;
    return r;
  }
  for (int s = unzGoToFirstFile(z.get()); s == UNZ_OK; s = unzGoToNextFile(z.get())) {
    char nome[1024] = {};
    unz_file_info64 info{};
    EXPECT_EQ(
        unzGetCurrentFileInfo64(z.get(), &info, nome, sizeof nome - 1, nullptr, 0, nullptr, 0),
        UNZ_OK);
    if (ordem) ordem->push_back(nome);
    Entrada& e = r[nome];
    e.atributos = info.external_fa;
    e.bits = info.flag;
    e.metodo = info.compression_method;
    e.data = info.tmu_date;
    EXPECT_EQ(unzOpenCurrentFile(z.get()), UNZ_OK);
    char bloco[65536];
    int n;
    while ((n = unzReadCurrentFile(z.get(), bloco, sizeof bloco)) > 0) e.bytes.append(bloco, n);
    EXPECT_EQ(n, 0) << nome;
    EXPECT_EQ(unzCloseCurrentFile(z.get()), UNZ_OK) << nome << ": CRC";
  }
  return r;
}

std::set<std::string> ArquivosNaPasta(const fs::path& pasta) {
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.is_regular_file()) nomes.insert(e.path().filename().string());
  return nomes;
}

bool SoOZipNaPasta(const fs::path& pasta, const fs::path& zip) {
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.is_regular_file() && e.path() != zip) return false;
  return true;
}

struct Caso {
  std::string entrada;
  std::string bytes;
  mode_t modo;
};

class ZipDosGuardados : public ::testing::Test {
 protected:
  // The files as the copy would keep them: each written in the web root,
  // listed as replaced, then linked into the folder of kept files.
  void Prepara(const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
      const fs::path arquivo = pasta_ / "wwwroot" / c.entrada;
      teste::EscreveArquivo(arquivo, c.bytes);
      ::chmod(arquivo.c_str(), c.modo);
      ItemDaCopia item;
      item.tipo = ItemDaCopia::Substituido;
      item.caminho = arquivo.string();
      item.entrada = c.entrada;
      item.modo = c.modo;
      item.segundos = kQuando;
      itens_.push_back(item);
      ItemDaCopia criado;
      criado.tipo = ItemDaCopia::ArquivoCriado;
      criado.caminho = (pasta_ / "wwwroot/novo.asp").string();
      itens_.push_back(criado);
    }
    fs::create_directories(backup_);
    GuardaSubstituidos(itens_, guardados_);
  }

  static constexpr int64_t kQuando = 1196942400;  // even seconds: DOS times count by two
  teste::PastaTemporaria pasta_;
  const fs::path backup_ = pasta_ / "bkp_atualizacao";
  const fs::path guardados_ = backup_ / "WEB_x.guardados";
  const fs::path zip_ = backup_ / "WEB_x.zip";
  std::vector<ItemDaCopia> itens_;
};

// Each kept file is in the zip under its path below the web root, stored,
// byte for byte (the empty one and one longer than a block of the writer
// too), with its mode where Unix readers find it and its time; a name
// outside ASCII is flagged as UTF-8, a plain one is not. Only the zip is
// left in the folder.
TEST_F(ZipDosGuardados, CadaGuardadoEntraInteiroComModoHoraENome) {
  std::string grande(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>(i * 31 % 251);
  const std::vector<Caso> casos = {
      {"tavo/index.asp", "versão antiga\r\n", 0644},
      {"tavo/alunos/matrícula.asp", "<% ' cadastro %>\r\n", 0640},
      {"tavo/vazio.txt", "", 0600},
      {"tavo/bin/grande.dll", grande, 0755},
  };
  Prepara(casos);
  std::string erro;
  ASSERT_TRUE(ZipaGuardados(itens_, guardados_, zip_, erro)) << erro;
  EXPECT_TRUE(SoOZipNaPasta(backup_, zip_));

  const auto lidas = LeZip(zip_);
  ASSERT_EQ(lidas.size(), casos.size());
  time_t quando = kQuando;
  struct tm local {};
  ASSERT_NE(::localtime_r(&quando, &local), nullptr);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    const auto e = lidas.find(c.entrada);
    ASSERT_NE(e, lidas.end());
    EXPECT_EQ(e->second.bytes, c.bytes);
    EXPECT_EQ(e->second.metodo, 0u) << "guardado, sem compressão";
    EXPECT_EQ(e->second.atributos >> 16, static_cast<uLong>(S_IFREG | c.modo));
    const bool ascii = c.entrada.find("í") == std::string::npos;
    EXPECT_EQ((e->second.bits & (1u << 11)) != 0, !ascii);
    EXPECT_EQ(e->second.data.tm_year, static_cast<uInt>(local.tm_year + 1900));
    EXPECT_EQ(e->second.data.tm_mon, static_cast<uInt>(local.tm_mon));
    EXPECT_EQ(e->second.data.tm_mday, static_cast<uInt>(local.tm_mday));
    EXPECT_EQ(e->second.data.tm_hour, static_cast<uInt>(local.tm_hour));
    EXPECT_EQ(e->second.data.tm_min, static_cast<uInt>(local.tm_min));
    EXPECT_EQ(e->second.data.tm_sec, static_cast<uInt>(local.tm_sec));
  }
}

// A zip that stands there already is left as it was; a kept file that is
// gone fails the zip. Neither leaves a zip or a temporary of its own.
TEST_F(ZipDosGuardados, ZipExistenteOuGuardadoSumidoNaoDeixaNada) {
  Prepara({{"tavo/index.asp", "antiga\r\n", 0644}, {"tavo/config.asp", "local\r\n", 0644}});
  teste::EscreveArquivo(zip_, "de outra execução");
  std::string erro;
  EXPECT_FALSE(ZipaGuardados(itens_, guardados_, zip_, erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_EQ(teste::LeArquivo(zip_), "de outra execução");
  EXPECT_TRUE(SoOZipNaPasta(backup_, zip_));

  fs::remove(zip_);
  fs::remove(guardados_ / NomeNaPastaDeGuardados(2));
  erro.clear();
  EXPECT_FALSE(ZipaGuardados(itens_, guardados_, zip_, erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_FALSE(fs::exists(zip_));
  EXPECT_TRUE(SoOZipNaPasta(backup_, zip_));
}

// From the list on disk, as the update writes the zip while its copy goes
// on: every kept file, in the list's order, byte for byte. A list that is
// no longer the one written (its last line gone, cut in the middle of a
// line, one byte of a name changed, a line more, emptied, removed) makes no
// zip and leaves no temporary, and every kept file stays whole under its
// link for the way back.
TEST_F(ZipDosGuardados, DaListaNoDiscoSoQuandoEhAQueFoiGravada) {
  const std::vector<Caso> casos = {
      {"tavo/index.asp", "versão antiga\r\n", 0644},
      {"tavo/alunos/Matrícula.asp", "<% ' cadastro %>\r\n", 0640},
      {"tavo/a.txt", "", 0600},
  };
  Prepara(casos);
  const fs::path lista = backup_ / "WEB_x.lista";
  const MarcaDaLista marca = GravaListaDaCopia(lista, itens_);
  EXPECT_EQ(marca.bytes, fs::file_size(lista));
  const std::string escrita = teste::LeArquivo(lista);
  std::string erro;
  ASSERT_TRUE(ZipaGuardados(lista, marca, guardados_, zip_, erro)) << erro;
  std::vector<std::string> naOrdem;
  for (const Caso& c : casos) naOrdem.push_back(c.entrada);
  std::vector<std::string> ordem;
  const auto lidas = LeZip(zip_, &ordem);
  EXPECT_EQ(ordem, naOrdem);
  for (const Caso& c : casos) {
    ASSERT_EQ(lidas.count(c.entrada), 1u) << c.entrada;
    EXPECT_EQ(lidas.at(c.entrada).bytes, c.bytes) << c.entrada;
  }
  EXPECT_EQ(ArquivosNaPasta(backup_), (std::set<std::string>{"WEB_x.lista", "WEB_x.zip"}));
  fs::remove(zip_);

  struct Mudanca {
    const char* como;
    std::function<std::string(std::string)> muda;
  };
  const std::vector<Mudanca> mudancas = {
      {"sem a última linha",
       [](std::string s) {
         s.pop_back();
         return s.substr(0, s.rfind('\n') + 1);
       }},
      {"cortada no meio de uma linha", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"um byte de um nome trocado",
       [](std::string s) {
         s[s.find("index.asp")] = 'I';
         return s;
       }},
      {"uma linha a mais", [](std::string s) { return s + "C\t/tmp/outro.asp\n"; }},
      {"esvaziada", [](std::string) { return std::string(); }},
      {"removida", nullptr},
  };
  for (const Mudanca& m : mudancas) {
    SCOPED_TRACE(m.como);
    if (m.muda)
      teste::EscreveArquivo(lista, m.muda(escrita));
    else
      fs::remove(lista);
    erro.clear();
    EXPECT_FALSE(ZipaGuardados(lista, marca, guardados_, zip_, erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_FALSE(fs::exists(zip_));
    EXPECT_EQ(ArquivosNaPasta(backup_),
              m.muda ? std::set<std::string>{"WEB_x.lista"} : std::set<std::string>{});
    for (size_t i = 0; i < casos.size(); ++i)
      EXPECT_EQ(teste::LeArquivo(guardados_ / NomeNaPastaDeGuardados(2 * i)), casos[i].bytes)
          << casos[i].entrada;
  }
}

// Past 65,535 entries the counts live in the zip64 end record: it is there,
// with its locator, and names every entry; unzip (where installed) tests
// the whole archive as a person's tools would read it.
TEST_F(ZipDosGuardados, MaisDe65535EntradasTemOFimZip64) {
  constexpr int kEntradas = 70000;
  std::vector<Caso> casos;
  for (int i = 0; i < kEntradas; ++i)
    casos.push_back({"tavo/p" + std::to_string(i % 50) + "/a" + std::to_string(i) + ".asp",
                     std::to_string(i), 0644});
  Prepara(casos);
  std::string erro;
  ASSERT_TRUE(ZipaGuardados(itens_, guardados_, zip_, erro)) << erro;

  std::ifstream f(zip_, std::ios::binary);
  f.seekg(0, std::ios::end);
  const auto tamanho = static_cast<long long>(f.tellg());
  ASSERT_GT(tamanho, 98);
  unsigned char fim[98];
  f.seekg(tamanho - 98);
  f.read(reinterpret_cast<char*>(fim), sizeof fim);
  const auto le = [&](int de, int bytes) {
    unsigned long long v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | fim[de + i];
    return v;
  };
  EXPECT_EQ(le(0, 4), 0x06064b50u) << "o registro zip64 do fim";
  EXPECT_EQ(le(24, 8), static_cast<unsigned long long>(kEntradas));
  EXPECT_EQ(le(32, 8), static_cast<unsigned long long>(kEntradas));
  EXPECT_EQ(le(56, 4), 0x07064b50u) << "o localizador";
  EXPECT_EQ(le(64, 8), static_cast<unsigned long long>(tamanho - 98));
  EXPECT_EQ(le(76, 4), 0x06054b50u) << "o registro do fim";

  EXPECT_EQ(LeZip(zip_).size(), static_cast<size_t>(kEntradas));
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    const std::string teste = "unzip -tqq '" + zip_.string() + "' >/dev/null";
    EXPECT_EQ(std::system(teste.c_str()), 0) << teste;
  }
}

}  // namespace
}  // namespace tavo
