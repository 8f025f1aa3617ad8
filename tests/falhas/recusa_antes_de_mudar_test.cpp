// What would stop an update halfway is refused before anything changes:
// the check names it as "[impede]", the update refuses to begin (status 2)
// with the same words, and the whole drive, database and web root
// included, is as it was, byte for byte, to the modification time.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/pacote_e2e.h"

namespace fs = std::filesystem;

namespace tavo::teste {
namespace {

std::map<std::string, std::string> Scripts() {
  return {
      {"2005.2.txt", "CREATE TABLE AVE_AVISO (codigo integer, titulo varchar(80))\r\nGO\r\n"},
      {"2005.3.txt", "INSERT INTO AVE_AVISO VALUES (1, 'aviso')\r\nGO\r\n"},
  };
}

bool Contem(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

struct Recusa {
  const char* nome;
  std::function<void(EscolaDeTeste&)> prepara;
  const char* motivo;  // what both the check and the refusal say
  bool soSemRoot = false;
};

fs::path Trava(const EscolaDeTeste& e) {
  return e.banco().string() + ".lock";
}

void SomenteLeitura(const fs::path& p) {
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(RecusaAntesDeMudar, CadaImpedimentoDeGravacaoRecusaComODiscoIntacto) {
  const std::vector<Recusa> casos = {
      {"banco somente leitura", [](EscolaDeTeste& e) { SomenteLeitura(e.banco()); },
       "O banco de dados c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb não pode ser gravado ("},
      {"pasta do banco somente leitura",
       [](EscolaDeTeste& e) { SomenteLeitura(e.banco().parent_path()); },
       "A pasta do banco de dados c:\\inetpub\\wwwroot\\tavo\\bd não pode ser gravada ("},
      {"trava é um link simbólico",
       [](EscolaDeTeste& e) { fs::create_symlink(e.unidadeC() / "outro.lock", Trava(e)); },
       " é um link simbólico, não um arquivo comum: "},
      {"trava é uma pasta", [](EscolaDeTeste& e) { fs::create_directory(Trava(e)); },
       " é uma pasta, não um arquivo comum: "},
      {"trava é um FIFO", [](EscolaDeTeste& e) { ASSERT_EQ(mkfifo(Trava(e).c_str(), 0600), 0); },
       " é um FIFO (pipe nomeado), não um arquivo comum: "},
      {"trava que não abre para gravação",
       [](EscolaDeTeste& e) {
         EscreveArquivo(Trava(e), "");
         SomenteLeitura(Trava(e));
       },
       " não pode ser aberto para gravação (", /*soSemRoot=*/true},
      {"raiz web somente leitura",
       [](EscolaDeTeste& e) { SomenteLeitura(e.raizWeb() / "tavo" / "imagens"); },
       "Raiz web: não é possível gravar em c:\\inetpub\\wwwroot\\Tavo\\Imagens ("},
  };
  for (const Recusa& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Root may open any file for writing; the kernel alone decides that.
    if (caso.soSemRoot && geteuid() == 0) continue;
    EscolaDeTeste e;
    const fs::path pacote = e.MontaPacote("pacote", Scripts(), kControleDuasVersoes);
    // A journal of earlier runs, so that the refused run only appends.
    EscreveArquivo(e.pastaBackup() / "atualizacao.log", "linha anterior\n");
    caso.prepara(e);
    // The journal is the one file the refused run writes: it says why.
    const std::set<std::string> diario = {"c/inetpub/wwwroot/tavo/bkp_atualizacao/atualizacao.log"};
    const auto antes = FotografiaDaArvore(e.unidadeC(), diario);

    auto v = e.ExecutaCom(pacote, {"--verificar"});
    EXPECT_FALSE(v.estourouTempo);
    EXPECT_EQ(v.status, 1) << v.saida << v.erros;
    EXPECT_TRUE(Contem(v.saida, "[impede] ")) << v.saida;
    EXPECT_TRUE(Contem(v.saida, caso.motivo)) << v.saida;
    EXPECT_EQ(FotografiaDaArvore(e.unidadeC(), diario), antes);

    auto r = e.Executa(pacote);
    EXPECT_FALSE(r.estourouTempo);
    EXPECT_EQ(r.status, 2) << r.saida << r.erros;
    EXPECT_TRUE(Contem(r.erros, "A atualização não pode começar:")) << r.erros;
    EXPECT_TRUE(Contem(r.erros, caso.motivo)) << r.erros;
    EXPECT_TRUE(Contem(r.erros, "Nada foi alterado.")) << r.erros;
    EXPECT_EQ(FotografiaDaArvore(e.unidadeC(), diario), antes);
    EXPECT_TRUE(Contem(e.Diario(), "A atualização não pode começar:")) << e.Diario();
    ExpectSemSenha(v);
    ExpectSemSenha(r);

    // Mended, the same package updates.
    fs::remove(Trava(e));
    for (const fs::path& p : {e.banco(), e.banco().parent_path(), e.raizWeb() / "tavo" / "imagens"})
      fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
    auto depois = e.Executa(pacote);
    EXPECT_EQ(depois.status, 0) << depois.saida << depois.erros;
    EXPECT_EQ(e.Sql("select versao from versao_tavo"), std::vector<std::string>{"2005.3.x"});
  }
}

}  // namespace
}  // namespace tavo::teste
