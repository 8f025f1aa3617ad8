/*
 * Produces a complete made-up school as rows and hands them to a DestinoLinhas, which alone knows
 * how they are stored. GeraEscola writes the fixed lists first, then each unit with its rooms,
 * users, components and classes, and last the pupils with their marks, who are spread over the
 * classes already made. One Sorteio supplies the random choices throughout, so adding or removing
 * a draw changes the data that follows it. The destination also decides the length of the run:
 * pupils are added until its Tamanho reaches the wanted size.
 */
#include "tools/gerador_escola.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

#include "tools/sorteio.h"

namespace tavo::demo {
namespace {

// Logins are built from the first names here and in the next list, so a new name with an accented
// letter needs that letter in SemAcento's table, or the login loses it.
const char* const kNomesFemininos[] = {
    "Ana",       "Maria",     "Beatriz", "Júlia",     "Larissa", "Camila", "Fernanda", "Letícia",
    "Gabriela",  "Mariana",   "Luíza",   "Isabela",   "Rafaela", "Bianca", "Aline",    "Patrícia",
    "Juliana",   "Vitória",   "Sofia",   "Helena",    "Alice",   "Lívia",  "Cecília",  "Eduarda",
    "Giovana",   "Heloísa",   "Lorena",  "Manuela",   "Natália", "Raquel", "Tainá",    "Yasmin",
    "Conceição", "Francisca", "Antônia", "Rosângela", "Sônia",   "Márcia", "Vânia",    "Luciana",
};
const char* const kNomesMasculinos[] = {
    "João",     "José",      "Pedro",     "Lucas",   "Gabriel", "Matheus",  "Rafael",   "Felipe",
    "Gustavo",  "Thiago",    "Bruno",     "Rodrigo", "Daniel",  "Leonardo", "Vinícius", "André",
    "Caio",     "Diego",     "Enzo",      "Heitor",  "Davi",    "Arthur",   "Bernardo", "Samuel",
    "Miguel",   "Otávio",    "Renan",     "Sérgio",  "Wesley",  "Ícaro",    "Joaquim",  "Antônio",
    "Raimundo", "Francisco", "Sebastião", "Luís",    "Marcos",  "Fábio",    "Cícero",   "Edson",
};
// Family names as they are written, with their particle where they have one.
const char* const kSobrenomes[] = {
    "da Silva",     "dos Santos",  "de Oliveira", "de Souza",    "Rodrigues",     "Ferreira",
    "Alves",        "Pereira",     "Lima",        "Gomes",       "da Costa",      "Ribeiro",
    "Martins",      "de Carvalho", "de Almeida",  "Lopes",       "Soares",        "Fernandes",
    "Vieira",       "Barbosa",     "da Rocha",    "Dias",        "do Nascimento", "de Andrade",
    "Moreira",      "Nunes",       "Marques",     "Machado",     "Mendes",        "de Freitas",
    "Cardoso",      "Ramos",       "Gonçalves",   "Santana",     "Teixeira",      "Araújo",
    "da Conceição", "Brandão",     "Magalhães",   "de Assunção", "Damasceno",     "de Queiroz",
    "Falcão",       "Guimarães",   "Lacerda",     "Monteiro",    "Pinheiro",      "Sampaio",
    "Tavares",      "dos Anjos",   "de Jesus",    "das Neves",   "Bezerra",       "Cavalcanti",
};

// One per unit, taken by unit number: this list has exactly as many entries as kUnidades, so
// raising that constant needs more entries here.
const char* const kMunicipios[] = {
    "São José",   "Itabaiana", "Lagarto",
    "Estância",   "Propriá",   "Tobias Barreto",
    "Simão Dias", "Capela",    "Nossa Senhora da Glória",
    "Boquim",     "Maruim",    "Japaratuba",
};
// The first twelve name the units in order; pupils' street addresses draw from the whole list.
const char* const kPatronos[] = {
    "Tiradentes",         "Rui Barbosa",
    "Castro Alves",       "Cecília Meireles",
    "Monteiro Lobato",    "Paulo Freire",
    "Anísio Teixeira",    "Machado de Assis",
    "Santos Dumont",      "Princesa Isabel",
    "Dom Pedro II",       "Gonçalves Dias",
    "Clarice Lispector",  "Carlos Drummond de Andrade",
    "Vinícius de Moraes", "Darcy Ribeiro",
};

struct Serie {
  int codigo;
  const char* nome;
};
// The codes run from 1 without gaps, in blocks of three (1-3, 4-6, 7-9, 10-12). Multi-grade
// classes compute their series codes from those blocks, so a change here must keep them whole.
const Serie kSeries[] = {
    {1, "1º Ano"}, {2, "2º Ano"},       {3, "3º Ano"},       {4, "4º Ano"},
    {5, "5º Ano"}, {6, "6º Ano"},       {7, "7º Ano"},       {8, "8º Ano"},
    {9, "9º Ano"}, {10, "1ª Série EM"}, {11, "2ª Série EM"}, {12, "3ª Série EM"},
};

struct Disciplina {
  const char* nome;
  int carga;
};
// A subject's code is its position, counted from 1. Marks are given for codes 1 to 9, so
// reordering the list changes which subjects have marks.
const Disciplina kDisciplinas[] = {
    {"Língua Portuguesa", 200},
    {"Matemática", 200},
    {"Ciências", 120},
    {"História", 80},
    {"Geografia", 80},
    {"Arte", 40},
    {"Educação Física", 80},
    {"Língua Inglesa", 80},
    {"Ensino Religioso", 40},
    {"Física", 80},
    {"Química", 80},
    {"Biologia", 80},
    {"Filosofia", 40},
    {"Sociologia", 40},
};

const char* const kAmbientes[] = {
    "Sala de aula 01",
    "Sala de aula 02",
    "Sala de aula 03",
    "Laboratório de Informática",
    "Biblioteca",
    "Quadra de esportes",
    "Sala dos professores",
    "Secretaria",
    "Laboratório de Ciências",
    "Auditório",
};
const char* const kComponentes[] = {
    "Educação Infantil", "Ensino Fundamental - Anos Iniciais", "Ensino Fundamental - Anos Finais",
    "Ensino Médio",      "Educação de Jovens e Adultos",
};
const char* const kObservacoes[] = {
    "Recuperação paralela concluída.", "Entregou os trabalhos fora do prazo.",
    "Participação excelente em sala.", "Faltas justificadas por atestado médico.",
    "Precisa de reforço em leitura.",  "Ótimo desempenho na feira de ciências.",
};

// One row of a table, its values given column by column.
class Insercao {
 public:
  // Keeps a reference to the destination, which must outlive this object.
  Insercao(DestinoLinhas& destino, std::string tabela)
      : destino_(destino), tabela_(std::move(tabela)) {}

  // The value methods append in call order and name no column, so a chain has to follow the column
  // order of the table in kEsquemaDemo and give a value, or Nulo, for each column.
  Insercao& Int(int64_t v) {
    valores_.emplace_back(v);
    return *this;
  }
  Insercao& Real(double v) {
    valores_.emplace_back(v);
    return *this;
  }
  Insercao& Texto(std::string_view v) {
    valores_.emplace_back(std::string(v));
    return *this;
  }
  Insercao& Nulo() {
    valores_.emplace_back(std::monostate{});
    return *this;
  }
  // Sends the collected values as one row and leaves the object empty for the next row of the same
  // table.
  void Grava() {
    // Read before the move, after which the vector's size can no longer be relied on.
    const size_t colunas = valores_.size();
    destino_.Grava(tabela_, std::move(valores_));
    // A moved-from vector has unspecified contents; clearing it makes sure the next row starts
    // with no values.
    valores_.clear();
    valores_.reserve(colunas);
  }

 private:
  DestinoLinhas& destino_;
  const std::string tabela_;
  std::vector<Valor> valores_;
};

// Pads to two digits for dates and room names: 7 gives "07", 12 gives "12".
std::string DoisDigitos(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Joins one or two given names of the same gender and one to three family names with single
// spaces. The first given name always comes first and holds no space, which Login depends on.
std::string NomeCompleto(Sorteio& s, bool feminino) {
  std::string nome = feminino ? s.Um(kNomesFemininos) : s.Um(kNomesMasculinos);
  if (s.Chance(30))
    nome += std::string(" ") + (feminino ? s.Um(kNomesFemininos) : s.Um(kNomesMasculinos));
  const int sobrenomes = s.Entre(1, 3);
  for (int i = 0; i < sobrenomes; ++i) nome += std::string(" ") + s.Um(kSobrenomes);
  return nome;
}

// The letter without its accent, for logins: the Latin-1 letters of
// Portuguese names, as UTF-8.
std::string SemAcento(std::string_view letra) {
  static const std::pair<std::string_view, char> tabela[] = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'},
      {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'}, {"õ", 'o'}, {"ú", 'u'}, {"ü", 'u'},
      {"ç", 'c'}, {"Á", 'a'}, {"Â", 'a'}, {"É", 'e'}, {"Ê", 'e'}, {"Í", 'i'},
      {"Ó", 'o'}, {"Ô", 'o'}, {"Ú", 'u'}, {"Ç", 'c'}, {"Ã", 'a'}, {"Õ", 'o'},
  };
  for (const auto& [com, sem] : tabela)
    if (letra == com) return std::string(1, sem);
  // Not in the table: the empty result makes Login drop the letter.
  return {};
}

// First name, plain lower case, dot, code: unique and easy to type.
std::string Login(const std::string& nome, int codigo) {
  // Example: "João da Silva" with code 12 gives "joao.12". The code makes the login unique even
  // when first names repeat, as the UNIQUE column requires.
  std::string login;
  for (size_t i = 0; i < nome.size() && nome[i] != ' ';) {
    // Where char is signed, the bytes of accented letters are negative; without the cast they
    // would pass the ASCII test below and reach tolower with an invalid value.
    const unsigned char c = static_cast<unsigned char>(nome[i]);
    if (c < 0x80) {
      login += static_cast<char>(std::tolower(c));
      ++i;
    } else {
      // Every non-ASCII letter is taken to be two bytes long in UTF-8, which holds for the
      // accented letters in the name lists. A longer sequence would be split in the middle.
      login += SemAcento(std::string_view(nome).substr(i, 2));
      i += 2;
    }
  }
  return login + "." + std::to_string(codigo);
}

}  // namespace

// Returns how many rows of the counted kinds were made. A destination whose Tamanho does not grow
// as rows arrive would keep the pupil loop running for any size above its reported one.
Contagem GeraEscola(DestinoLinhas& destino, int64_t bytesDesejados) {
  Sorteio s;
  Contagem n;

  {
    Insercao serie(destino, "sia_serie");
    for (const auto& se : kSeries) {
      serie.Int(se.codigo).Texto(se.nome);
      serie.Grava();
    }
    Insercao disciplina(destino, "APE_disciplinas");
    int codigo = 0;
    for (const auto& d : kDisciplinas) {
      disciplina.Int(++codigo).Texto(d.nome).Int(d.carga);
      disciplina.Grava();
    }
    // The temporary lives until the end of the whole statement, so the references returned along
    // the chain stay valid through Grava.
    Insercao(destino, "versao_tavo")
        .Texto("2005.1.x")
        .Texto("sistema")
        .Texto("2007/1/15 10:12:3")
        .Grava();
  }

  // One writer per table, reused for all units; rows of different tables reach the destination
  // interleaved, in the order they are made.
  Insercao unidade(destino, "sia_unid_ensino");
  Insercao ambiente(destino, "sia_ambiente_ue");
  Insercao usuario(destino, "SEG_usuarios_sistema");
  Insercao componente(destino, "APE_comp_ensino_ue");
  Insercao turma(destino, "AVE_TURMA");
  Insercao serieTurma(destino, "AVE_SERIE_TURMA");

  constexpr int kUnidades = 12;
  const char* const turnos = "MTN";
  // Codes of all classes so far, across units. Its size spaces out the next class code, and pupils
  // are later assigned from it.
  std::vector<int> turmasCriadas;
  // These run on across units, because both columns are primary keys of their whole table.
  int codigoUsuario = 0, codigoSerieTurma = 0;
  for (int u = 1; u <= kUnidades; ++u) {
    // Gives 107, 114 and so on up to 184.
    const int codUnidade = 100 + u * 7;  // unit codes as the state assigns them, not 1..n
    const std::string nomeEscola =
        std::string(u % 3 == 0 ? "Colégio Estadual " : "Escola Municipal ") + kPatronos[u - 1];
    // The third value is always eight digits, 28010000 to 28099999, filling the eight characters
    // of codigo_inep.
    unidade.Int(codUnidade)
        .Texto(nomeEscola)
        .Texto(std::to_string(28000000 + s.Entre(10000, 99999)))
        .Texto(kMunicipios[u - 1])
        .Texto("(79) 3" + std::to_string(s.Entre(100, 999)) + "-" +
               std::to_string(s.Entre(1000, 9999)))
        .Texto("A");
    unidade.Grava();
    ++n.unidades;

    const int salas = s.Entre(3, 8);
    for (int a = 1; a <= salas; ++a) {
      // Room codes restart at 1 in every unit; only the pair of unit and code has to be unique.
      ambiente.Int(a)
          .Int(codUnidade)
          .Int(s.Entre(1, 3))
          .Int(s.Entre(1, 26))
          .Texto(kAmbientes[(a - 1) % (sizeof kAmbientes / sizeof kAmbientes[0])])
          .Int(s.Entre(20, 45))
          .Texto("SECRETARIA")
          .Texto("2006/" + std::to_string(s.Entre(1, 12)) + "/" + std::to_string(s.Entre(1, 28)) +
                 " " + std::to_string(s.Entre(7, 18)) + ":" + std::to_string(s.Entre(0, 59)) + ":" +
                 std::to_string(s.Entre(0, 59)));
      ambiente.Grava();
      ++n.ambientes;
    }

    const int usuarios = s.Entre(3, 9);
    for (int k = 0; k < usuarios; ++k) {
      const std::string nome = NomeCompleto(s, s.Chance(65));
      ++codigoUsuario;
      // At least three users are made, so each unit has one director, one secretary and at least
      // one teacher.
      usuario.Int(codigoUsuario)
          .Texto(nome)
          .Texto(Login(nome, codigoUsuario))
          .Int(codUnidade)
          .Texto(k == 0 ? "DIRETOR" : (k == 1 ? "SECRETARIO" : "PROFESSOR"))
          .Texto(s.Chance(90) ? "S" : "N")
          .Texto("2006/2/" + std::to_string(s.Entre(1, 28)) +
                 " 9:" + std::to_string(s.Entre(0, 59)) + ":" + std::to_string(s.Entre(0, 59)));
      usuario.Grava();
      ++n.usuarios;
    }

    const int componentes = s.Entre(2, 4);
    // At most four, which keeps the index inside kComponentes. The codes repeat between units, as
    // the key pairs them with the unit.
    for (int c = 1; c <= componentes; ++c) {
      componente.Int(c).Int(codUnidade).Texto(kComponentes[c - 1]);
      componente.Grava();
    }

    const int turmas = s.Entre(20, 32);
    for (int t = 0; t < turmas; ++t) {
      // Each class owns a block of three codes and takes one of them: the first gets 1000 to 1002,
      // the second 1003 to 1005. Codes thus have irregular gaps but cannot collide.
      const int codTurma = 1000 + static_cast<int>(turmasCriadas.size()) * 3 + s.Entre(0, 2);
      const Serie& se =
          kSeries[s.Entre(0, static_cast<int>(sizeof kSeries / sizeof kSeries[0]) - 1)];
      const char turno = turnos[s.Entre(0, 2)];
      // Series rows: most classes one, some several (multi-grade), a few
      // none yet.
      int series = 1;
      // Of the hundred values, 1 to 8 give no series, 9 to 22 give two or three, and the other 78
      // leave the single one.
      const int r = s.Entre(1, 100);
      if (r <= 8)
        series = 0;
      else if (r <= 22)
        series = s.Entre(2, 3);
      // The letter cycles from A to F with the class number, so the seventh class of a unit is A
      // again. A class without series rows is still named after the drawn series.
      const std::string descricao =
          series > 1 ? "Multisseriada " + std::string(1, static_cast<char>('A' + t % 6))
                     : std::string(se.nome) + " " + static_cast<char>('A' + t % 6);
      turma.Int(codTurma)
          .Texto(descricao)
          .Int(2007)
          .Texto(std::string(1, turno))
          .Int(codUnidade)
          .Int(s.Entre(25, 40))
          .Texto("Sala " + DoisDigitos(s.Entre(1, 12)));
      // The flag is still to be filled for most classes.
      const int f = s.Entre(1, 100);
      // The filled flags agree with the series rows: S for several, N for one or none.
      if (f <= 85)
        turma.Nulo();
      else
        turma.Texto(series > 1 ? "S" : "N");
      turma.Grava();
      turmasCriadas.push_back(codTurma);
      ++n.turmas;
      for (int k = 0; k < series; ++k) {
        // A single series is the drawn one; several start at the beginning of its block of three.
        // For code 5, (5 - 1) / 3 * 3 is 3 in integer division, so the rows get 4, 5 and, if there
        // is a third, 6. With k at most 2 the result stays within the block.
        serieTurma.Int(++codigoSerieTurma)
            .Int(codTurma)
            .Int(series > 1 ? (se.codigo - 1) / 3 * 3 + k + 1 : se.codigo);
        serieTurma.Grava();
        ++n.seriesDeTurma;
      }
    }
  }

  // Pupils and their marks until the file is as large as asked.
  Insercao aluno(destino, "AVE_ALUNO");
  Insercao nota(destino, "AVE_NOTA");
  const char* const logradouros[] = {"Rua", "Avenida", "Travessa", "Praça", "Rua"};
  constexpr int kDisciplinasPorAluno = 9;
  // Grows by 36 for each pupil, nine subjects over four terms, hence the wider type.
  int64_t codigoNota = 0;
  // The size is asked for only between batches of 100 pupils, so the result may pass the target by
  // part of a batch. However small the target, 200 pupils and their 7200 marks are made.
  while (n.alunos < 200 || destino.Tamanho() < bytesDesejados) {
    for (int lote = 0; lote < 100; ++lote) {
      const int codAluno = ++n.alunos;
      const bool feminino = s.Chance(50);
      const std::string nome = NomeCompleto(s, feminino);
      const int ano = s.Entre(2000, 2012);
      // The enrolment number is 2007 followed by six digits while codes stay below 900000: pupil 1
      // gets 2007100001. Birth days stop at 28, so each date exists in whatever month is drawn.
      aluno.Int(codAluno)
          .Texto("2007" + std::to_string(100000 + codAluno))
          .Texto(nome)
          .Texto(feminino ? "F" : "M")
          .Texto(DoisDigitos(s.Entre(1, 28)) + "/" + DoisDigitos(s.Entre(1, 12)) + "/" +
                 std::to_string(ano))
          .Texto(NomeCompleto(s, true));
      if (s.Chance(80))
        aluno.Texto(NomeCompleto(s, false));
      else
        aluno.Nulo();
      // The remainder needs a non-empty list; twelve units with at least 20 classes each guarantee
      // 240 entries.
      aluno
          .Texto(std::string(s.Um(logradouros)) + " " + s.Um(kPatronos) + ", " +
                 std::to_string(s.Entre(1, 2500)) + " - " + s.Um(kMunicipios))
          .Texto("(79) 9" + std::to_string(s.Entre(8000, 9999)) + "-" +
                 std::to_string(s.Entre(1000, 9999)))
          .Int(turmasCriadas[s.Proximo() % turmasCriadas.size()]);
      aluno.Grava();
      for (int d = 1; d <= kDisciplinasPorAluno; ++d) {
        for (int b = 1; b <= 4; ++b) {
          // Marks go from 0.0 to 10.0 in steps of a tenth: 73 becomes 7.3. Dividing by 10.0 rather
          // than 10 keeps the decimal.
          nota.Int(++codigoNota)
              .Int(codAluno)
              .Int(d)
              .Int(b)
              .Real(s.Entre(0, 100) / 10.0)
              .Int(s.Entre(0, 12));
          if (s.Chance(8))
            nota.Texto(s.Um(kObservacoes));
          else
            nota.Nulo();
          nota.Grava();
          ++n.notas;
        }
      }
    }
  }
  return n;
}

}  // namespace tavo::demo
