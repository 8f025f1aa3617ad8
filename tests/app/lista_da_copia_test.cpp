#include "app/lista_da_copia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/falha.h"
#include "tests/support/pasta_temporaria.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// A list far longer than one piece of its writing, with every kind of item
// and names holding what the fields escape (tab, line ends, backslash):
// read back, each item is what was written, in order, and no temporary is
// left beside it. Written again over it, the list is the new one whole.
TEST(ListaDaCopia, ListaLongaVoltaItemPorItem) {
  teste::PastaTemporaria pasta;
  std::vector<ItemDaCopia> itens;
  for (int i = 0; i < 5000; ++i) {
    ItemDaCopia item;
    const std::string nome = "arquivo " + std::to_string(i) + (i % 7 == 0 ? "\tcom\\tab\r\n" : "");
    item.caminho = (pasta / "inetpub/wwwroot/tavo/alunos/cadastro" / nome).string();
    switch (i % 3) {
      case 0:
        item.tipo = ItemDaCopia::Substituido;
        item.entrada = "tavo/alunos/cadastro/" + nome;
        item.modo = 0644;
        item.dono = 1000 + static_cast<uid_t>(i);
        item.grupo = 100;
        item.segundos = 1700000000 + i;
        item.nanossegundos = i * 1000;
        break;
      case 1:
        item.tipo = ItemDaCopia::ArquivoCriado;
        break;
      default:
        item.tipo = ItemDaCopia::PastaCriada;
        break;
    }
    itens.push_back(item);
  }
  const fs::path lista = pasta / "WEB_teste.lista";
  GravaListaDaCopia(lista, itens);
  EXPECT_GT(fs::file_size(lista), 256u * 1024) << "a lista deveria passar de vários pedaços";
  EXPECT_FALSE(fs::exists(lista.string() + ".novo"));

  const std::vector<ItemDaCopia> lidos = LeListaDaCopia(lista);
  ASSERT_EQ(lidos.size(), itens.size());
  for (size_t i = 0; i < itens.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(lidos[i].tipo, itens[i].tipo);
    EXPECT_EQ(lidos[i].caminho, itens[i].caminho);
    EXPECT_EQ(lidos[i].entrada, itens[i].entrada);
    EXPECT_EQ(lidos[i].modo, itens[i].modo);
    EXPECT_EQ(lidos[i].dono, itens[i].dono);
    EXPECT_EQ(lidos[i].grupo, itens[i].grupo);
    EXPECT_EQ(lidos[i].segundos, itens[i].segundos);
    EXPECT_EQ(lidos[i].nanossegundos, itens[i].nanossegundos);
  }

  itens.resize(3);
  GravaListaDaCopia(lista, itens);
  EXPECT_EQ(LeListaDaCopia(lista).size(), 3u);
  EXPECT_FALSE(fs::exists(lista.string() + ".novo"));
}

// A list that cannot be written (its folder is gone) is a failure naming
// it, and leaves nothing behind.
TEST(ListaDaCopia, PastaQueNaoExisteFalhaSemDeixarNada) {
  teste::PastaTemporaria pasta;
  const fs::path lista = pasta / "sumiu" / "WEB_teste.lista";
  ItemDaCopia item;
  item.tipo = ItemDaCopia::ArquivoCriado;
  item.caminho = (pasta / "a.asp").string();
  try {
    GravaListaDaCopia(lista, {item});
    ADD_FAILURE() << "gravou numa pasta que não existe";
  } catch (const Falha& f) {
    EXPECT_NE(f.descricao().find(lista.string()), std::string::npos) << f.descricao();
  }
  EXPECT_TRUE(fs::is_empty(pasta.caminho()));
}

}  // namespace
}  // namespace tavo
