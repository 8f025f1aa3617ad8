/*
 * Builds a throwaway school server on disk and runs the packaged updater against it as a real
 * child process, so tests can judge it by exit status, output, files and database rows. The
 * constructor prepares the web root, the settings and the keyed database; MontaPacote then lays
 * out a package, whose path goes to Executa. Diario, Sql and ConteudoDaArvore read what a run left
 * behind.
 */
#include "tests/e2e/pacote_e2e.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/configuracao.h"
#include "platform/texto.h"

namespace fs = std::filesystem;

namespace tavo::teste {

void ExpectSemSenha(const std::string& texto) {
  // With no file at that path the reader gives its defaults, so a change to the shipped password
  // is followed here.
  const std::string padrao = LeConfiguracao("/nao/existe/atualizatavo.ini").senhaBanco;
  EXPECT_EQ(texto.find(EscolaDeTeste::kSenha), std::string::npos);
  EXPECT_EQ(texto.find(padrao), std::string::npos);
}

void ExpectSemSenha(const ResultadoProcesso& r) {
  ExpectSemSenha(r.saida);
  ExpectSemSenha(r.erros);
}

EscolaDeTeste::EscolaDeTeste() : unidadeC_(raiz_ / "c") {
  fs::create_directories(raizWeb() / "tavo" / "bd");
  fs::create_directories(raizWeb() / "tavo" / "imagens");
  EscreveArquivo(raizWeb() / "tavo" / "index.asp", "versão antiga\r\n");
  EscreveArquivo(raizWeb() / "tavo" / "config.asp", "configuração local\r\n");
  // The settings must exist before the demo tool runs, since it is pointed at them through
  // ATUALIZATAVO_CONFIG.
  EscreveConfiguracao(kSenha);
  auto r = ExecutaProcesso({TAVO_BANCO_DEMO, banco().string()},
                           {{"ATUALIZATAVO_CONFIG", ArquivoDeConfiguracao()}});
  if (r.status != 0) throw std::runtime_error("tavo-banco-demo: " + r.erros);
}

void EscolaDeTeste::EscreveConfiguracao(const std::string& senha) {
  EscreveArquivo(ArquivoDeConfiguracao(),
                 "[banco]\nsenha = " + senha + "\n[unidades]\nC = " + unidadeC_.string() + "\n");
}

void EscolaDeTeste::DefineSenhaConfigurada(const std::string& senha) {
  EscreveConfiguracao(senha);
}

fs::path EscolaDeTeste::MontaPacote(const std::string& nome,
                                    const std::map<std::string, std::string>& scripts,
                                    const std::string& controle) {
  const fs::path pacote = unidadeC_ / nome;
  fs::create_directories(pacote);
  // Without an overwrite option this throws if a file is already there, so each package of one
  // school needs its own name.
  fs::copy(TAVO_PACOTE_INSTALADO, pacote, fs::copy_options::recursive);
  EscreveArquivo(pacote / "controle_versao.txt", controle);
  for (const auto& [arquivo, texto] : scripts) EscreveArquivo(pacote / arquivo, texto);
  const fs::path novos = pacote / "Arquivos_Atualizados";
  EscreveArquivo(novos / "leiame.txt", "não vai para o servidor\r\n");
  // These names differ in case from the server's tavo/imagens, and Vazia adds a folder with
  // nothing in it.
  EscreveArquivo(novos / "Tavo" / "index.asp", "versão nova\r\n");
  EscreveArquivo(novos / "Tavo" / "Imagens" / "Logo.GIF", "GIF89a");
  fs::create_directories(novos / "Tavo" / "Vazia");
  return pacote;
}

ResultadoProcesso EscolaDeTeste::Executa(const fs::path& pacote, const std::string& momento) {
  return ExecutaCom(pacote, {"--sem-janela"}, momento);
}

// ExecutaProcesso unsets a variable whose value is empty, so the three display entries remove what
// a desktop session would pass on.
ResultadoProcesso EscolaDeTeste::ExecutaCom(const fs::path& pacote,
                                            const std::vector<std::string>& argumentos,
                                            const std::string& momento) {
  std::vector<std::string> comando = {(pacote / "AtualizaTavo").string()};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  // The working folder is elsewhere on purpose: the program finds its
  // package through its own location, not through where it was started.
  return ExecutaProcesso(comando,
                         {{"ATUALIZATAVO_CONFIG", ArquivoDeConfiguracao()},
                          {"ATUALIZATAVO_AGORA", momento},
                          {"DISPLAY", ""},
                          {"WAYLAND_DISPLAY", ""},
                          {"QT_QPA_PLATFORM", ""}},
                         raiz_.caminho());
}

std::string EscolaDeTeste::Diario() const {
  const fs::path arquivo = pastaBackup() / "atualizacao.log";
  return fs::exists(arquivo) ? LeArquivo(arquivo) : std::string();
}

std::vector<std::string> EscolaDeTeste::Sql(const std::string& consulta) const {
  // The key is kSenha even after DefineSenhaConfigurada has changed the settings.
  auto r = ExecutaProcesso({"sqlcipher", "-batch", "-noheader", "-list", banco().string()}, {}, {},
                           "PRAGMA key = '" + std::string(kSenha) + "';\n" + consulta + ";\n");
  if (r.status != 0) throw std::runtime_error("sqlcipher: " + r.erros);
  std::vector<std::string> linhas;
  for (auto& l : Split(r.saida, '\n'))
    if (!l.empty() && l != "ok") linhas.push_back(l);
  return linhas;
}

std::map<std::string, std::string> ConteudoDaArvore(const fs::path& pasta) {
  std::map<std::string, std::string> conteudo;
  if (!fs::exists(pasta)) return conteudo;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    const std::string rel = fs::relative(e.path(), pasta).string();
    // Folders get a marker, so a gained or lost empty folder also shows when two maps are
    // compared.
    conteudo[rel] = e.is_directory() ? std::string("<pasta>") : LeArquivo(e.path());
  }
  return conteudo;
}

}  // namespace tavo::teste
