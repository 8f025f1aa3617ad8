#include "app/lista_copias.h"
#include "app/mascara_senha.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "app/falha_nao_tratada.h"
#include "app/mensagens_guardadas.h"
#include "app/servicos_reais.h"
#include "backup/nome_copia.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/texto.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The name is not enough: a folder named like a copy is refused, and a file that cannot be
// examined gives false through `ec` instead of throwing.
bool ArquivoDeBackup(const fs::path& p) {
  const std::string nome = p.filename().string();
  std::error_code ec;
  return EhNomeDeCopiaDoBanco(nome) && fs::is_regular_file(p, ec);
}

// Raw, both: files of the backup folder's host listing, sizes and times the interface does not
// tell.
uint64_t Tamanho(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string DataDoArquivo(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "?";
  const DataHora h = HoraLocal(st.st_mtim.tv_sec);
  return TextoData(h) + " " + TextoHora(h);
}

}  // namespace

std::string TamanhoLegivel(uint64_t bytes) {
  const char* unidades[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double valor = static_cast<double>(bytes);
  int u = 0;
  // 1536 bytes take one division and end as "1,5 KiB". The limit on `u` keeps the index inside
  // `unidades`, so sizes past 1024 TiB stay in TiB.
  while (valor >= 1024 && u < 4) {
    valor /= 1024;
    ++u;
  }
  char texto[48];
  if (u == 0)
    std::snprintf(texto, sizeof texto, "%llu bytes", static_cast<unsigned long long>(bytes));
  else
    std::snprintf(texto, sizeof texto, "%.1f %s", valor, unidades[u]);
  std::string s = texto;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::vector<CopiaDaLista> ListaDeCopias(const CopiasRegistradas& indice) {
  std::vector<CopiaDaLista> lista;
  std::set<std::string> registrados;
  const auto& copias = indice.copias();
  // Walks from the last record to the first, keeping each position in `i` for DescreveCopias.
  for (int i = static_cast<int>(copias.size()) - 1; i >= 0; --i) {
    registrados.insert(copias[i].arquivo);
    const fs::path arquivo = indice.pasta() / copias[i].arquivo;
    // A record can outlive its file; one with no file name, or whose file is gone, is left out of
    // the list.
    if (copias[i].arquivo.empty() || !ArquivoDeBackup(arquivo)) continue;
    lista.push_back({arquivo, i});
  }
  std::vector<std::pair<fs::file_time_type, fs::path>> soltos;
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and yields no entries, leaving only what the records
  // gave.
  for (const auto& e : fs::directory_iterator(indice.pasta(), ec)) {
    if (!ArquivoDeBackup(e.path()) || registrados.count(e.path().filename().string())) continue;
    std::error_code ecTempo;
    soltos.push_back({e.last_write_time(ecTempo), e.path()});
  }
  // Pairs compare by time first, so the newest comes first and equal times fall back to the path,
  // also descending.
  std::sort(soltos.begin(), soltos.end(), [](const auto& a, const auto& b) { return a > b; });
  for (const auto& [quando, arquivo] : soltos) lista.push_back({arquivo, -1});
  return lista;
}

std::string DescreveCopias(const CopiasRegistradas& indice, const std::vector<CopiaDaLista>& lista,
                           const std::string& pastaWindows) {
  if (lista.empty()) return "Não há cópia de segurança (DADOS_*.zip) em " + pastaWindows + ".\n";
  std::string texto =
      "Cópias de segurança em " + pastaWindows + ", da mais recente à mais antiga:\n";
  for (size_t n = 0; n < lista.size(); ++n) {
    const CopiaDaLista& item = lista[n];
    texto += std::to_string(n + 1) + ". " + item.arquivo.filename().string() + " (" +
             TamanhoLegivel(Tamanho(item.arquivo)) + ")";
    if (item.registro < 0) {
      texto += ": de " + DataDoArquivo(item.arquivo) + ", sem registro da execução que a fez.\n";
      continue;
    }
    const CopiaRegistrada& c = indice.copias()[static_cast<size_t>(item.registro)];
    texto += ": execução de " + c.momento + "; versão antes: " + c.versaoAntes;
    // An empty `fim` means no end was recorded for the run; any value other than "sucesso" is told
    // as an error report.
    if (c.fim.empty())
      texto += "; a execução não terminou";
    else
      texto +=
          "; versões aplicadas: " + (c.aplicadas.empty() ? std::string("nenhuma") : c.aplicadas) +
          (c.fim == "sucesso" ? " (sucesso)" : " (relatório de erros)");
    uint64_t web = 0;
    if (!c.web.empty()) web = Tamanho(indice.pasta() / c.web);
    // The first filled field decides the wording: `web` names an archive whose size is shown,
    // `guardados` gives a place without a size, and `lista` alone means files were created but
    // none replaced.
    if (!c.web.empty())
      texto += "; arquivos web: " + c.substituidos + " guardado(s) em " + c.web + " (" +
               TamanhoLegivel(web) + "), " + c.criados + " criado(s) pela cópia";
    else if (!c.guardados.empty())
      texto += "; arquivos web: " + c.substituidos + " guardado(s) em " + c.guardados + ", " +
               c.criados + " criado(s) pela cópia";
    else if (!c.lista.empty())
      texto += "; arquivos web: nenhum substituído, " + c.criados + " criado(s) pela cópia";
    else
      texto += "; arquivos web: nenhum copiado";
    if (!c.desfeita.empty()) texto += "; desfeita por uma restauração em " + c.desfeita;
    texto += ".\n";
  }
  return texto;
}

// The list goes to standard output and failures to standard error, so a redirected list holds no
// error text.
int ExecutaListaCopias() {
  MensagensGuardadas mensagens;
  std::unique_ptr<ServicosReais> servicos = MontaServicosReaisOuAvisa(mensagens);
  if (!servicos) {
    std::fprintf(stderr, "AtualizaTavo: %s\n", MascaraSenhaConfigurada(mensagens.ultima).c_str());
    return kStatusFalha;
  }
  int status = kStatusSucesso;
  const bool feito = ExecutaAvisandoFalha(mensagens, FaseDaFalha::Inicio, [&] {
    CopiasRegistradas indice = CopiasRegistradas::Le(servicos->fso.CaminhoHost(kPastaBackup));
    indice.SegueRenomeacoes();
    std::printf("%s",
                MascaraSenhaConfigurada(DescreveCopias(indice, ListaDeCopias(indice), kPastaBackup))
                    .c_str());
  });
  if (!feito) {
    std::fprintf(stderr, "AtualizaTavo: %s\n", MascaraSenhaConfigurada(mensagens.ultima).c_str());
    status = kStatusFalha;
  }
  return status;
}

}  // namespace tavo
