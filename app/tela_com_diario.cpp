/*
 * The wrappers here write an event to the journal and hand the call on to the object they wrap,
 * while the observer only writes. Messages, questions and box texts are journalled before they are
 * shown; the report is shown first and then read back from its box. RegistraInicio and RegistraFim
 * write the lines that open and close a run.
 */
#include "app/tela_com_diario.h"

#include <chrono>
#include <cstdio>

#include "app/opcoes.h"
#include "nucleo/status_saida.h"

namespace tavo {

void ServicosJanelaComDiario::MsgBox(const std::string& texto, EstiloCaixa estilo,
                                     const std::string& titulo) {
  diario_.Registra("mensagem", titulo + ": " + texto);
  interno_.MsgBox(texto, estilo, titulo);
}

bool ServicosJanelaComDiario::PerguntaSimNao(const std::string& texto, const std::string& titulo) {
  diario_.Registra("pergunta", titulo + ": " + texto);
  const bool sim = interno_.PerguntaSimNao(texto, titulo);
  diario_.Registra("resposta", sim ? "Sim" : "Não");
  return sim;
}

void CaixaTextoComDiario::DefineTexto(const std::string& texto) {
  // Clearing the box is no event.
  if (!texto.empty()) {
    // Kinds are told apart by this exact text: a box built with another one, such as "pacote", has
    // each text written in full.
    if (tipo_ == "andamento")
      diario_.RegistraAndamento(texto);
    else
      diario_.Registra(tipo_, texto);
  }
  // Outside the test above, since an empty text must still reach the box to clear it.
  interna_.DefineTexto(texto);
}

void ObservadorComDiario::CopiaDeSegurancaFeita(const std::string& arquivo, uintmax_t bytes,
                                                const std::string& afastado) {
  std::string texto = arquivo + " (" + std::to_string(bytes) + " bytes)";
  if (!afastado.empty()) texto += "; a cópia anterior com esse nome passou a se chamar " + afastado;
  diario_.Registra("cópia de segurança", texto);
}

void ObservadorComDiario::VersaoAplicada(const std::string& versao,
                                         std::chrono::steady_clock::duration duracao) {
  // Fractions of a millisecond are dropped. 61045 ms splits into 61 and 45 and prints as "61,045
  // s"; without the zero padding it would read "61,45 s".
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count();
  char tempo[48];
  std::snprintf(tempo, sizeof tempo, "%lld,%03lld s", ms / 1000, ms % 1000);
  diario_.Registra("versão aplicada", versao + " em " + tempo);
}

void ObservadorComDiario::CopiasRemovidas(const std::vector<std::string>& arquivos) {
  std::string texto;
  for (const std::string& a : arquivos) texto += (texto.empty() ? "" : ", ") + a;
  diario_.Registra("cópias removidas",
                   texto + " (as mais antigas além das que [copias] manter guarda)");
}

void CaixaRelatorioComDiario::DefineVisible(bool visivel) {
  interna_.DefineVisible(visivel);
  // The text is read at this moment, so the report must be set before the box is shown. Hiding
  // writes nothing.
  if (visivel) diario_.Registra("relatório", interna_.Texto());
}

void RegistraInicio(DiarioAtualizacao& diario, const std::string& modo,
                    const std::string& pastaPrograma) {
  diario.Registra("início", "AtualizaTavo " + VersaoDoPrograma() + " (" + modo +
                                "), pasta do programa " + pastaPrograma);
}

void RegistraFim(DiarioAtualizacao& diario, int status, const char* sentido) {
  // A meaning passed in wins over the status. Any status but the two named below falls to the last
  // text.
  if (!sentido)
    sentido = status == kStatusSucesso         ? "sucesso"
              : status == kStatusRelatorioErro ? "relatório de erros"
                                               : "encerrado por uma mensagem de falha";
  diario.Registra("fim", "situação " + std::to_string(status) + " (" + sentido + ")");
}

}  // namespace tavo
