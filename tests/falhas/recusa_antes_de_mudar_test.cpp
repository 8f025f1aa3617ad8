// What would stop an update halfway is refused before anything changes:
// the check names it as "[impede]", the update refuses to begin (status 2)
// with the same words, and the whole drive, database and web root
// included, is as it was, byte for byte, to the modification time.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

struct Recusa {
  const char* nome;
  // False when this machine cannot make the case (the reason in `porque`).
  std::function<bool(EscolaDeTeste&, std::string& porque)> prepara;
  const char* motivo;  // what both the check and the refusal say
};

// A read-only mount of the lock file alone, undone when it goes: root may
// open any file for writing whatever its mode, but not on a read-only mount.
class TravaSoLeitura {
 public:
  bool Monta(const fs::path& trava, std::string& porque) {
    EscreveArquivo(trava, "");
    if (geteuid() != 0) {
      // Anyone else is refused by the mode alone.
      fs::permissions(trava, fs::perms::owner_write, fs::perm_options::remove);
      return true;
    }
    if (mount(trava.c_str(), trava.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, trava.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      porque =
          std::string("não foi possível montar a trava somente leitura: ") + std::strerror(errno);
      umount2(trava.c_str(), MNT_DETACH);
      return false;
    }
    montada_ = trava;
    return true;
  }
  void Desmonta() {
    if (!montada_.empty()) umount2(montada_.c_str(), MNT_DETACH);
    montada_.clear();
  }
  ~TravaSoLeitura() { Desmonta(); }

 private:
  fs::path montada_;
};

fs::path Trava(const EscolaDeTeste& e) {
  return e.banco().string() + ".lock";
}

void SomenteLeitura(const fs::path& p) {
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(RecusaAntesDeMudar, CadaImpedimentoDeGravacaoRecusaComODiscoIntacto) {
  TravaSoLeitura travaSoLeitura;
  const std::vector<Recusa> casos = {
      {"banco somente leitura",
       [](EscolaDeTeste& e, std::string&) {
         SomenteLeitura(e.banco());
         return true;
       },
       "O banco de dados c:\\inetpub\\wwwroot\\tavo\\bd\\QUEL_DAT.mdb não pode ser gravado ("},
      {"pasta do banco somente leitura",
       [](EscolaDeTeste& e, std::string&) {
         SomenteLeitura(e.banco().parent_path());
         return true;
       },
       "A pasta do banco de dados c:\\inetpub\\wwwroot\\tavo\\bd não pode ser gravada ("},
      {"trava é um link simbólico",
       [](EscolaDeTeste& e, std::string&) {
         fs::create_symlink(e.unidadeC() / "outro.lock", Trava(e));
         return true;
       },
       " é um link simbólico, não um arquivo comum: "},
      {"trava é uma pasta",
       [](EscolaDeTeste& e, std::string&) { return fs::create_directory(Trava(e)); },
       " é uma pasta, não um arquivo comum: "},
      {"trava é um FIFO",
       [](EscolaDeTeste& e, std::string&) { return mkfifo(Trava(e).c_str(), 0600) == 0; },
       " é um FIFO (pipe nomeado), não um arquivo comum: "},
      {"trava que não abre para gravação",
       [&](EscolaDeTeste& e, std::string& porque) {
         return travaSoLeitura.Monta(Trava(e), porque);
       },
       " não pode ser aberto para gravação ("},
      {"raiz web somente leitura",
       [](EscolaDeTeste& e, std::string&) {
         SomenteLeitura(e.raizWeb() / "tavo" / "imagens");
         return true;
       },
       "Raiz web: não é possível gravar em c:\\inetpub\\wwwroot\\Tavo\\Imagens ("},
  };
  for (const Recusa& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EscolaDeTeste e;
    const fs::path pacote = e.MontaPacote("pacote", Scripts(), kControleDuasVersoes);
    // A journal of earlier runs, so that the refused run only appends.
    EscreveArquivo(e.pastaBackup() / "atualizacao.log", "linha anterior\n");
    std::string porque;
    if (!caso.prepara(e, porque)) {
      std::printf("caso \"%s\" não feito aqui: %s\n", caso.nome, porque.c_str());
      continue;
    }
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
    travaSoLeitura.Desmonta();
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
