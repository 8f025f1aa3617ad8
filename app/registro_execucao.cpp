#include "app/registro_execucao.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/copias_registradas.h"
#include "app/guarda_arquivos_web.h"
#include "app/mensagens_guardadas.h"
#include "app/restaura_arquivos_web.h"
#include "dbupdate/versao_banco.h"
#include "dbupdate/versoes_pendentes.h"
#include "nucleo/caminhos_fixos.h"
#include "platform/conversao.h"
#include "platform/descarga_pasta.h"
#include "platform/falha.h"
#include "platform/texto.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

std::string NomeDaExecucao(const DataHora& h) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%02d%02d%04d-%02d%02d%02d-%ld", h.dia, h.mes, h.ano, h.hora,
                h.minuto, h.segundo, static_cast<long>(::getpid()));
  return texto;
}

bool ComponenteLido(const std::string& rotulo, int& valor) {
  try {
    valor = NumeroDaVersao(rotulo);
    return true;
  } catch (const Falha&) {
    return false;
  }
}

// What a killed run left half-written in the backup folder: the zip of its
// kept web files (written as "<name>.XXXXXX" and renamed when whole)
// and a list or an index not yet renamed into place. Called under the
// update lock, so no other run is writing them.
void RemoveRestosDeExecucoes(const fs::path& pasta) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    const bool zipPelaMetade =
        nome.rfind("WEB_", 0) == 0 && nome.find(".zip.") != std::string::npos;
    const bool naoRenomeado = (nome.rfind("WEB_", 0) == 0 || nome.rfind("copias.txt", 0) == 0) &&
                              nome.size() > 5 && nome.compare(nome.size() - 5, 5, ".novo") == 0;
    std::error_code ecTipo;
    if ((zipPelaMetade || naoRenomeado) && e.is_regular_file(ecTipo)) fs::remove(e.path(), ecTipo);
  }
}

void AvisaVolta(const std::string& texto) {
  std::fprintf(stderr, "AtualizaTavo: aviso: a cópia dos arquivos web %s\n", texto.c_str());
}

void RemoveArquivo(const fs::path& pasta, const std::string& nome) {
  if (nome.empty()) return;
  std::error_code ec;
  fs::remove(pasta / nome, ec);
}

}  // namespace

std::vector<std::string> VersoesAplicadas(const std::vector<std::string>& versoes,
                                          const std::string& antes, const std::string& depois) {
  std::vector<std::string> aplicadas;
  int de = 0, ate = 0;
  if (!ComponenteLido(antes, de) || !ComponenteLido(depois, ate)) return aplicadas;
  // The sequence's own walk from the label before the run: what it ran, in
  // order, up to the label it left recorded.
  for (const std::string& linha :
       ListaVersoesPendentes(versoes, 0, static_cast<int16_t>(de)).linhas) {
    if (NumeroDaVersao(linha) > ate) break;
    aplicadas.push_back(linha);
  }
  return aplicadas;
}

RegistroDaExecucao::RegistroDaExecucao(SistemaArquivos& fso, const Relogio& relogio,
                                       const std::string& arquivoZip,
                                       const std::string& versaoAntes)
    : relogio_(relogio), versaoAntes_(versaoAntes) {
  try {
    const fs::path zip = fso.CaminhoHost(arquivoZip);
    pasta_ = zip.parent_path();
    const DataHora agora = HoraLocal(relogio.Agora());
    execucao_ = NomeDaExecucao(agora);
    RemoveRestosDeExecucoes(pasta_);
    CopiasRegistradas indice = CopiasRegistradas::Le(pasta_);
    indice.SegueRenomeacoes();
    CopiaRegistrada c;
    c.execucao = execucao_;
    c.momento = TextoData(agora) + " " + TextoHora(agora);
    c.arquivo = zip.filename().string();
    IdentidadeDoArquivo(zip, c.dispositivo, c.inode);
    c.versaoAntes = versaoAntes;
    indice.copias().push_back(c);
    indice.Grava();
    registrado_ = true;
  } catch (const Falha& falha) {
    Avisa(falha.descricao());
  }
}

RegistroDaExecucao::~RegistroDaExecucao() {
  // A run that a failure ended still leaves its kept files whole.
  try {
    TerminaZip();
  } catch (...) {
  }
}

void RegistroDaExecucao::Avisa(const std::string& texto) {
  std::fprintf(stderr,
               "AtualizaTavo: aviso: o registro das cópias de segurança não pôde ser gravado: "
               "%s\n",
               texto.c_str());
}

bool RegistroDaExecucao::GuardaArquivosWeb(SistemaArquivos& fso, const std::string& pastaPrograma,
                                           const Pasta& pacote) {
  if (!registrado_) return false;
  std::vector<ItemDaCopia> itens = ListaOQueACopiaMuda(fso, pastaPrograma, pacote);
  if (itens.empty()) return true;
  size_t substituidos = 0;
  for (const ItemDaCopia& i : itens) substituidos += i.tipo == ItemDaCopia::Substituido;
  const size_t total = itens.size();
  const std::string base = "WEB_" + execucao_;
  const fs::path lista = pasta_ / (base + ".lista");
  const fs::path guardados = pasta_ / (base + ".guardados");
  // What the copy will change is on disk, and named in the index, before
  // the copy starts: a crash from here on leaves it restorable.
  MarcaDaLista marca;
  try {
    marca = GravaListaDaCopia(lista, itens);
    if (substituidos > 0) GuardaSubstituidos(itens, guardados);
  } catch (...) {
    // Nothing is copied then: what cannot be kept is not replaced.
    RemoveArquivo(pasta_, base + ".lista");
    RemovePastaDeGuardados(guardados);
    throw;
  }
  // The list is on disk, and the copy of a large tree needs the memory
  // more: the zip reads the items back from the list.
  std::vector<ItemDaCopia>().swap(itens);
  CopiasRegistradas indice = CopiasRegistradas::Le(pasta_);
  CopiaRegistrada* c = indice.Procura(execucao_);
  if (!c) Levanta(numero::DoPrograma, "O registro desta execução sumiu de " + pasta_.string());
  c->lista = base + ".lista";
  if (substituidos > 0) c->guardados = base + ".guardados";
  c->substituidos = std::to_string(substituidos);
  c->criados = std::to_string(total - substituidos);
  indice.Grava();
  if (substituidos == 0) return true;
  // The old bytes stay under the links whatever the copy does, so the zip
  // is written from them while the copy and the database go on.
  const fs::path zip = pasta_ / (base + ".zip");
  zip_ = std::async(std::launch::async, [this, lista, marca, guardados, zip] {
    return ZipaGuardados(lista, marca, guardados, zip, erroZip_);
  });
  return true;
}

bool RegistroDaExecucao::DesfazCopia(bool tambemAInterrompida) {
  if (!registrado_) return false;
  try {
    // The zip first, so that the index names the kept files where they
    // stay and nothing writes beside the way back.
    TerminaZip();
    CopiasRegistradas indice = CopiasRegistradas::Le(pasta_);
    auto& copias = indice.copias();
    const auto esta = std::find_if(copias.begin(), copias.end(), [&](const CopiaRegistrada& c) {
      return c.execucao == execucao_;
    });
    if (esta == copias.end())
      Levanta(numero::DoPrograma, "O registro desta execução sumiu de " + pasta_.string());
    // The run killed in its copy is the last recorded before this one:
    // every later run would have left its own mark.
    CopiaRegistrada* interrompida = nullptr;
    if (tambemAInterrompida && esta != copias.begin()) {
      CopiaRegistrada& antes = *(esta - 1);
      if (antes.fim.empty() && antes.desfeita.empty() && !antes.lista.empty())
        interrompida = &antes;
    }
    std::vector<const CopiaRegistrada*> desfazer;
    if (!esta->lista.empty()) desfazer.push_back(&*esta);
    if (interrompida) desfazer.push_back(interrompida);
    std::vector<std::string> falhas;
    if (!desfazer.empty()) {
      VoltaDosArquivosWeb volta;
      volta.Prepara(pasta_, desfazer);
      volta.Aplica(falhas);
    }
    if (!falhas.empty()) {
      std::string texto;
      for (const std::string& f : falhas) texto += (texto.empty() ? "" : "; ") + f;
      AvisaVolta("não foi desfeita por inteiro (" + texto +
                 "); ela continua registrada para ser desfeita pela restauração");
      return false;
    }
    if (interrompida) {
      const DataHora agora = HoraLocal(relogio_.Agora());
      interrompida->desfeita = TextoData(agora) + " " + TextoHora(agora);
    }
    const CopiaRegistrada feita = *esta;
    copias.erase(esta);
    // The index first, as the pruning does: a crash in between leaves
    // files it no longer names, never a line naming files that are gone.
    if (copias.empty())
      RemoveArquivo(pasta_, CopiasRegistradas::kNomeArquivo);
    else
      indice.Grava();
    RemoveArquivo(pasta_, feita.web);
    RemoveArquivo(pasta_, feita.lista);
    if (!feita.guardados.empty()) RemovePastaDeGuardados(pasta_ / feita.guardados);
    DescarregaPastaSePuder(pasta_);
    registrado_ = false;
    return true;
  } catch (const Falha& falha) {
    AvisaVolta("não pôde ser desfeita: " + falha.descricao());
    return false;
  }
}

void RegistroDaExecucao::TerminaZip() {
  if (!zip_.valid()) return;
  const bool inteiro = zip_.get();
  if (!inteiro) {
    // The links stay: the way back reads them instead.
    Avisa("o zip dos arquivos web guardados não foi gravado (" + erroZip_ +
          "); eles ficam guardados em links na pasta das cópias");
    return;
  }
  CopiasRegistradas indice = CopiasRegistradas::Le(pasta_);
  CopiaRegistrada* c = indice.Procura(execucao_);
  if (!c) return;
  const std::string guardados = c->guardados;
  c->web = "WEB_" + execucao_ + ".zip";
  c->guardados.clear();
  indice.Grava();
  RemovePastaDeGuardados(pasta_ / guardados);
}

std::vector<std::string> RegistroDaExecucao::Conclui(ConexaoCompartilhada& banco,
                                                     const std::string& caminhoBanco,
                                                     const std::vector<std::string>& versoes,
                                                     bool sucesso, unsigned manter) {
  if (!registrado_) return {};
  try {
    TerminaZip();
    // Its own connection, read-only, whose failures stay here: the update
    // itself is over.
    MensagensGuardadas mensagens;
    ConexaoCompartilhada leitura(banco.provedor, mensagens);
    leitura.senha = banco.senha;
    leitura.esperaTrava = banco.esperaTrava;
    leitura.modo = ModoAcesso::SoLeitura;
    ErroAtual erro;
    std::string depois;
    try {
      depois = LeVersaoBanco(leitura, caminhoBanco, erro);
    } catch (...) {
      // Unread, the versions applied stay unknown; the run is recorded.
    }
    CopiasRegistradas indice = CopiasRegistradas::Le(pasta_);
    if (CopiaRegistrada* c = indice.Procura(execucao_)) {
      c->versaoDepois = depois;
      c->aplicadas.clear();
      for (const std::string& v : VersoesAplicadas(versoes, versaoAntes_, depois))
        c->aplicadas += (c->aplicadas.empty() ? "" : ", ") + v;
      c->fim = sucesso ? "sucesso" : "relatório";
      indice.Grava();
    }
    if (sucesso && manter > 0) return PodaCopias(pasta_, manter);
  } catch (const Falha& falha) {
    Avisa(falha.descricao());
  }
  return {};
}

std::vector<std::string> PodaCopias(const fs::path& pasta, unsigned manter) {
  CopiasRegistradas indice = CopiasRegistradas::Le(pasta);
  indice.SegueRenomeacoes();
  auto& copias = indice.copias();
  if (copias.size() <= manter) return {};
  const size_t remover = copias.size() - manter;
  std::vector<CopiaRegistrada> removidas(copias.begin(), copias.begin() + remover);
  copias.erase(copias.begin(), copias.begin() + remover);
  // The index first: a crash in between leaves files the index no longer
  // names, never a line naming files that are gone.
  indice.Grava();
  for (const CopiaRegistrada& c : removidas) {
    RemoveArquivo(pasta, c.arquivo);
    RemoveArquivo(pasta, c.web);
    RemoveArquivo(pasta, c.lista);
    if (!c.guardados.empty()) RemovePastaDeGuardados(pasta / c.guardados);
  }
  std::vector<std::string> nomes;
  for (const CopiaRegistrada& c : removidas) nomes.push_back(c.arquivo);
  return nomes;
}

}  // namespace tavo
