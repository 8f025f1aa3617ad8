/*
 * Turns the command line into an Opcoes value and supplies the help and version texts. LeOpcoes
 * walks the arguments once, and each recognized option goes through the defineModo lambda, which
 * lets a single mode through. The first argument that is not accepted ends the walk with
 * Modo::Invalida and a message in `erro`. With no arguments the defaults stand, which means the
 * window.
 */
#include "app/opcoes.h"

#include <cstdio>
#include <string>

#include "nucleo/caminhos_fixos.h"

namespace tavo {

Opcoes LeOpcoes(const std::vector<std::string>& argumentos) {
  Opcoes opcoes;
  bool modoDado = false;
  // Records the mode, or refuses when one was already given. Repeating the same option is refused
  // as well, because modoDado is all it looks at.
  auto defineModo = [&](Modo modo, const std::string& nome) {
    if (modoDado) {
      opcoes.erro = "A opção " + nome + " não pode ser usada com outra opção.";
      return false;
    }
    modoDado = true;
    opcoes.modo = modo;
    return true;
  };

  for (size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& a = argumentos[i];
    // Stays false for an unknown option, so that case and a refused mode share the exit at the end
    // of the loop body.
    bool aceito = false;
    if (a == "--sem-janela") {
      aceito = defineModo(Modo::SemJanela, a);
    } else if (a == "--verificar") {
      aceito = defineModo(Modo::Verificar, a);
    } else if (a == "--ensaiar") {
      aceito = defineModo(Modo::Ensaiar, a);
    } else if (a == "--restaurar") {
      // For "--restaurar" "3", the next word does not begin with "--", so arquivo becomes "3" and
      // i moves past it. For "--restaurar" "--copias", the second word is left for the next turn,
      // where defineModo refuses it. A number is kept as text here.
      aceito = defineModo(Modo::Restaurar, a);
      // The archive is optional; a word that is not an option is it.
      if (aceito && i + 1 < argumentos.size() && argumentos[i + 1].rfind("--", 0) != 0) {
        opcoes.arquivo = argumentos[++i];
        // An empty argument does not begin with "--" and so gets this far. It has to be refused,
        // because an empty arquivo means the newest backup and the caller would restore something
        // not asked for.
        if (opcoes.arquivo.empty()) {
          opcoes.erro = "A opção --restaurar recebeu um nome de arquivo vazio.";
          aceito = false;
        }
      }
    } else if (a == "--copias") {
      aceito = defineModo(Modo::Copias, a);
    } else if (a == "--ajuda" || a == "--help" || a == "-h") {
      aceito = defineModo(Modo::Ajuda, a);
    } else if (a == "--versao" || a == "--version") {
      aceito = defineModo(Modo::Versao, a);
    } else {
      opcoes.erro = "Opção desconhecida: " + a + ".";
    }
    if (!aceito) {
      // Overrides a mode that an earlier option may have set, so callers can test the mode alone
      // before using the other fields.
      opcoes.modo = Modo::Invalida;
      return opcoes;
    }
  }
  return opcoes;
}

// The option names are written out here by hand, apart from the comparisons in LeOpcoes, so a new
// option has to be added in both places. The database's file name comes from kNomeArquivoBanco.
std::string TextoAjuda() {
  return "Uso: AtualizaTavo [OPÇÃO]\n"
         "Atualiza o TAVO a partir da pasta deste pacote.\n"
         "\n"
         "  (sem opção)          abre a janela do atualizador\n"
         "  --sem-janela         faz a atualização sem janela: o andamento e as mensagens\n"
         "                       vão para a saída de erros, o relatório de erros para a\n"
         "                       saída padrão\n"
         "  --verificar          verifica, sem mudar nada, se a atualização começaria bem\n"
         "                       (0: começaria; 1: algo a impediria; 2: não foi possível\n"
         "                       verificar)\n"
         "  --ensaiar            ensaia a atualização numa cópia do banco, sem mudar nada:\n"
         "                       roda os ajustes e os scripts pendentes e diz o que cada\n"
         "                       versão faria (0: terminaria bem; 1: pararia; 2: não foi\n"
         "                       possível ensaiar)\n"
         "  --restaurar [ARQUIVO | N]\n"
         "                       põe de volta o banco e os arquivos web de antes da última\n"
         "                       execução que mudou algo, ou da cópia indicada (um arquivo,\n"
         "                       ou o número N da lista de --copias); o banco atual fica\n"
         "                       ao lado, como " +
         std::string(kNomeArquivoBanco) +
         ".antes-restauracao-<data>\n"
         "  --copias             lista as cópias de segurança de bkp_atualizacao\n"
         "  --versao, --version  mostra a versão do programa\n"
         "  --ajuda, --help      mostra esta ajuda\n"
         "\n"
         "Cada atualização e cada restauração ficam registradas em\n"
         "c:\\inetpub\\wwwroot\\tavo\\bkp_atualizacao\\atualizacao.log.\n"
         "As configurações vêm do arquivo indicado por ATUALIZATAVO_CONFIG, ou de\n"
         "/etc/atualizatavo/atualizatavo.ini.\n"
         "Situação de saída: 0 sucesso, 1 relatório de erros, 2 encerrado por uma falha.\n";
}

std::string VersaoDoPrograma() {
  char texto[32];
  // The minor number is padded to two digits: 1 and 5 give "1.05", not "1.5".
  std::snprintf(texto, sizeof texto, "%d.%02d", TAVO_VERSAO_MAIOR, TAVO_VERSAO_MENOR);
  return texto;
}

}  // namespace tavo
