// tavo-banco-demo: makes the demo school database.
//
//     tavo-banco-demo ARQUIVO [--tamanho-mb N]
//
// An SQLCipher file keyed with the configured database password, holding
// the tables the updater touches, with the further columns a school system
// keeps, and realistic rows: school units, their rooms and users, a few
// hundred classes with their series, subjects, the version record, and
// pupils with their marks filling the file up to about N megabytes (2 by
// default; 200 makes the large one the benchmarks use). The rows are the
// same on every run. An existing file is never overwritten.

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/configuracao.h"
#include "platform/falha.h"

namespace {

constexpr const char* kUso = "uso: tavo-banco-demo ARQUIVO [--tamanho-mb N]";

struct Erro {
  std::string mensagem;
};

// The same rows on every run and every machine: a fixed-seed generator of
// its own, not the library's distributions.
class Sorteio {
 public:
  uint32_t Proximo() {
    estado_ ^= estado_ << 13;
    estado_ ^= estado_ >> 7;
    estado_ ^= estado_ << 17;
    return static_cast<uint32_t>(estado_ >> 32);
  }
  int Entre(int minimo, int maximo) {
    return minimo + static_cast<int>(Proximo() % static_cast<uint32_t>(maximo - minimo + 1));
  }
  bool Chance(int porCento) { return Entre(1, 100) <= porCento; }
  template <class T, size_t N>
  const T& Um(const T (&lista)[N]) {
    return lista[Proximo() % N];
  }

 private:
  uint64_t estado_ = 0x9E3779B97F4A7C15ULL;
};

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

const char* const kMunicipios[] = {
    "São José",   "Itabaiana", "Lagarto",
    "Estância",   "Propriá",   "Tobias Barreto",
    "Simão Dias", "Capela",    "Nossa Senhora da Glória",
    "Boquim",     "Maruim",    "Japaratuba",
};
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
const Serie kSeries[] = {
    {1, "1º Ano"}, {2, "2º Ano"},       {3, "3º Ano"},       {4, "4º Ano"},
    {5, "5º Ano"}, {6, "6º Ano"},       {7, "7º Ano"},       {8, "8º Ano"},
    {9, "9º Ano"}, {10, "1ª Série EM"}, {11, "2ª Série EM"}, {12, "3ª Série EM"},
};

struct Disciplina {
  const char* nome;
  int carga;
};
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

// The engine, with just what the tool needs.
class Banco {
 public:
  Banco(const std::string& arquivo, const std::string& senha) {
    if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw Erro{"não foi possível abrir " + arquivo + ": " + Mensagem()};
    std::string literal;
    for (char c : senha) literal += c == '\'' ? std::string("''") : std::string(1, c);
    Executa("PRAGMA key = '" + literal + "'", false);
    if (Valor("PRAGMA cipher_version").empty())
      throw Erro{"o motor do banco de dados não tem criptografia (SQLCipher ausente)"};
  }
  ~Banco() { sqlite3_close_v2(db_); }
  Banco(const Banco&) = delete;
  Banco& operator=(const Banco&) = delete;

  void Executa(const std::string& sql, bool mostraTexto = true) {
    char* erro = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
      std::string msg = erro ? erro : Mensagem();
      sqlite3_free(erro);
      throw Erro{(mostraTexto ? "'" + sql.substr(0, 80) + "': " : std::string()) + msg};
    }
  }

  std::string Valor(const std::string& sql) {
    sqlite3_stmt* st = Prepara(sql);
    std::string r;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return r;
  }

  sqlite3_stmt* Prepara(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw Erro{"'" + sql.substr(0, 80) + "': " + Mensagem()};
    return st;
  }

  std::string Mensagem() const { return db_ ? sqlite3_errmsg(db_) : "sem memória"; }

  // Bytes the file holds so far, pages still in the cache included.
  int64_t Tamanho() {
    return std::stoll(Valor("PRAGMA page_count")) * std::stoll(Valor("PRAGMA page_size"));
  }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared insert, bound and run once per row.
class Insercao {
 public:
  Insercao(Banco& banco, const std::string& sql) : banco_(banco), st_(banco.Prepara(sql)) {}
  ~Insercao() { sqlite3_finalize(st_); }
  Insercao(const Insercao&) = delete;
  Insercao& operator=(const Insercao&) = delete;

  Insercao& Int(int64_t v) {
    sqlite3_bind_int64(st_, ++posicao_, v);
    return *this;
  }
  Insercao& Real(double v) {
    sqlite3_bind_double(st_, ++posicao_, v);
    return *this;
  }
  Insercao& Texto(std::string_view v) {
    sqlite3_bind_text(st_, ++posicao_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insercao& Nulo() {
    sqlite3_bind_null(st_, ++posicao_);
    return *this;
  }
  void Grava() {
    if (sqlite3_step(st_) != SQLITE_DONE) throw Erro{"inserção: " + banco_.Mensagem()};
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    posicao_ = 0;
  }

 private:
  Banco& banco_;
  sqlite3_stmt* st_;
  int posicao_ = 0;
};

constexpr const char* kEsquema = R"(
CREATE TABLE sia_unid_ensino (
  codigo integer PRIMARY KEY,
  nome varchar(120) NOT NULL,
  codigo_inep varchar(8),
  municipio varchar(60),
  telefone varchar(20),
  situacao char(1) DEFAULT 'A'
);
CREATE TABLE sia_serie (
  codigo integer PRIMARY KEY,
  descricao varchar(40) NOT NULL
);
CREATE TABLE AVE_TURMA (
  CODIGO integer PRIMARY KEY,
  descricao varchar(60) NOT NULL,
  ano_letivo integer NOT NULL,
  turno char(1) NOT NULL,
  codigo_sia_unid_ensino integer NOT NULL,
  vagas integer,
  sala varchar(30),
  MULTISSERIADA char(1)
);
CREATE TABLE AVE_SERIE_TURMA (
  codigo integer PRIMARY KEY,
  CODIGO_AVE_TURMA integer NOT NULL,
  codigo_serie integer NOT NULL
);
CREATE INDEX ix_serie_turma ON AVE_SERIE_TURMA (CODIGO_AVE_TURMA);
CREATE TABLE sia_ambiente_ue (
  codigo integer NOT NULL,
  codigo_sia_unid_ensino integer NOT NULL,
  codigo_sia_conj_ambiente integer,
  codigo_sia_func_ambiente integer,
  descricao varchar(60),
  capacidade integer,
  usuario_incl varchar(20),
  data_hora_incl varchar(20),
  UNIQUE (codigo_sia_unid_ensino, codigo)
);
CREATE TABLE SEG_usuarios_sistema (
  codigo integer PRIMARY KEY,
  nome varchar(100) NOT NULL,
  login varchar(30) NOT NULL UNIQUE,
  codigo_sia_unid_ensino integer,
  perfil varchar(20),
  ativo char(1) DEFAULT 'S',
  data_hora_incl varchar(20)
);
CREATE TABLE APE_comp_ensino_ue (
  codigo_ape_comp_ensino integer NOT NULL,
  codigo_sia_unid_ensino integer NOT NULL,
  descricao varchar(60),
  PRIMARY KEY (codigo_ape_comp_ensino, codigo_sia_unid_ensino)
);
CREATE TABLE APE_disciplinas (
  codigo integer PRIMARY KEY,
  descricao varchar(60) NOT NULL,
  carga_horaria integer
);
CREATE TABLE versao_tavo (
  versao varchar(20),
  usuario_altr varchar(20),
  data_hora_altr varchar(20)
);
CREATE TABLE AVE_ALUNO (
  codigo integer PRIMARY KEY,
  matricula varchar(12) NOT NULL,
  nome varchar(120) NOT NULL,
  sexo char(1),
  data_nascimento varchar(10),
  nome_mae varchar(120),
  nome_pai varchar(120),
  endereco varchar(120),
  telefone varchar(20),
  CODIGO_AVE_TURMA integer
);
CREATE TABLE AVE_NOTA (
  codigo integer PRIMARY KEY,
  codigo_ave_aluno integer NOT NULL,
  codigo_ape_disciplina integer NOT NULL,
  bimestre integer NOT NULL,
  nota real,
  faltas integer,
  observacao varchar(120)
);
)";

std::string DoisDigitos(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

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
  return {};
}

// First name, plain lower case, dot, code: unique and easy to type.
std::string Login(const std::string& nome, int codigo) {
  std::string login;
  for (size_t i = 0; i < nome.size() && nome[i] != ' ';) {
    const unsigned char c = static_cast<unsigned char>(nome[i]);
    if (c < 0x80) {
      login += static_cast<char>(std::tolower(c));
      ++i;
    } else {
      login += SemAcento(std::string_view(nome).substr(i, 2));
      i += 2;
    }
  }
  return login + "." + std::to_string(codigo);
}

struct Contagem {
  int unidades = 0, turmas = 0, seriesDeTurma = 0, ambientes = 0, usuarios = 0, alunos = 0;
  int64_t notas = 0;
};

Contagem Preenche(Banco& banco, int64_t bytesDesejados) {
  Sorteio s;
  Contagem n;
  banco.Executa(kEsquema);

  {
    Insercao serie(banco, "INSERT INTO sia_serie VALUES (?, ?)");
    for (const auto& se : kSeries) {
      serie.Int(se.codigo).Texto(se.nome);
      serie.Grava();
    }
    Insercao disciplina(banco, "INSERT INTO APE_disciplinas VALUES (?, ?, ?)");
    int codigo = 0;
    for (const auto& d : kDisciplinas) {
      disciplina.Int(++codigo).Texto(d.nome).Int(d.carga);
      disciplina.Grava();
    }
    banco.Executa("INSERT INTO versao_tavo VALUES ('2005.1.x', 'sistema', '2007/1/15 10:12:3')");
  }

  Insercao unidade(banco, "INSERT INTO sia_unid_ensino VALUES (?, ?, ?, ?, ?, 'A')");
  Insercao ambiente(banco, "INSERT INTO sia_ambiente_ue VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  Insercao usuario(banco, "INSERT INTO SEG_usuarios_sistema VALUES (?, ?, ?, ?, ?, ?, ?)");
  Insercao componente(banco, "INSERT INTO APE_comp_ensino_ue VALUES (?, ?, ?)");
  Insercao turma(banco, "INSERT INTO AVE_TURMA VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  Insercao serieTurma(banco, "INSERT INTO AVE_SERIE_TURMA VALUES (?, ?, ?)");

  constexpr int kUnidades = 12;
  const char* const turnos = "MTN";
  std::vector<int> turmasCriadas;
  int codigoUsuario = 0, codigoSerieTurma = 0;
  for (int u = 1; u <= kUnidades; ++u) {
    const int codUnidade = 100 + u * 7;  // unit codes as the state assigns them, not 1..n
    const std::string nomeEscola =
        std::string(u % 3 == 0 ? "Colégio Estadual " : "Escola Municipal ") + kPatronos[u - 1];
    unidade.Int(codUnidade)
        .Texto(nomeEscola)
        .Texto(std::to_string(28000000 + s.Entre(10000, 99999)))
        .Texto(kMunicipios[u - 1])
        .Texto("(79) 3" + std::to_string(s.Entre(100, 999)) + "-" +
               std::to_string(s.Entre(1000, 9999)));
    unidade.Grava();
    ++n.unidades;

    const int salas = s.Entre(3, 8);
    for (int a = 1; a <= salas; ++a) {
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
    for (int c = 1; c <= componentes; ++c) {
      componente.Int(c).Int(codUnidade).Texto(kComponentes[c - 1]);
      componente.Grava();
    }

    const int turmas = s.Entre(20, 32);
    for (int t = 0; t < turmas; ++t) {
      const int codTurma = 1000 + static_cast<int>(turmasCriadas.size()) * 3 + s.Entre(0, 2);
      const Serie& se =
          kSeries[s.Entre(0, static_cast<int>(sizeof kSeries / sizeof kSeries[0]) - 1)];
      const char turno = turnos[s.Entre(0, 2)];
      // Series rows: most classes one, some several (multi-grade), a few
      // none yet.
      int series = 1;
      const int r = s.Entre(1, 100);
      if (r <= 8)
        series = 0;
      else if (r <= 22)
        series = s.Entre(2, 3);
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
      if (f <= 85)
        turma.Nulo();
      else
        turma.Texto(series > 1 ? "S" : "N");
      turma.Grava();
      turmasCriadas.push_back(codTurma);
      ++n.turmas;
      for (int k = 0; k < series; ++k) {
        serieTurma.Int(++codigoSerieTurma)
            .Int(codTurma)
            .Int(series > 1 ? (se.codigo - 1) / 3 * 3 + k + 1 : se.codigo);
        serieTurma.Grava();
        ++n.seriesDeTurma;
      }
    }
  }

  // Pupils and their marks until the file is as large as asked.
  Insercao aluno(banco, "INSERT INTO AVE_ALUNO VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Insercao nota(banco, "INSERT INTO AVE_NOTA VALUES (?, ?, ?, ?, ?, ?, ?)");
  const char* const logradouros[] = {"Rua", "Avenida", "Travessa", "Praça", "Rua"};
  constexpr int kDisciplinasPorAluno = 9;
  int64_t codigoNota = 0;
  while (n.alunos < 200 || banco.Tamanho() < bytesDesejados) {
    for (int lote = 0; lote < 100; ++lote) {
      const int codAluno = ++n.alunos;
      const bool feminino = s.Chance(50);
      const std::string nome = NomeCompleto(s, feminino);
      const int ano = s.Entre(2000, 2012);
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
      aluno
          .Texto(std::string(s.Um(logradouros)) + " " + s.Um(kPatronos) + ", " +
                 std::to_string(s.Entre(1, 2500)) + " - " + s.Um(kMunicipios))
          .Texto("(79) 9" + std::to_string(s.Entre(8000, 9999)) + "-" +
                 std::to_string(s.Entre(1000, 9999)))
          .Int(turmasCriadas[s.Proximo() % turmasCriadas.size()]);
      aluno.Grava();
      for (int d = 1; d <= kDisciplinasPorAluno; ++d) {
        for (int b = 1; b <= 4; ++b) {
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

int64_t LeTamanho(const std::string& texto) {
  char* fim = nullptr;
  errno = 0;
  long long v = std::strtoll(texto.c_str(), &fim, 10);
  if (texto.empty() || *fim != '\0' || errno != 0 || v < 1 || v > 100000)
    throw Erro{"tamanho inválido: '" + texto + "' (megabytes, de 1 a 100000)"};
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::string arquivo;
  int64_t megabytes = 2;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--tamanho-mb" && i + 1 < argc) {
        megabytes = LeTamanho(argv[++i]);
      } else if (arg.rfind("--tamanho-mb=", 0) == 0) {
        megabytes = LeTamanho(arg.substr(std::strlen("--tamanho-mb=")));
      } else if (arg == "--ajuda" || arg == "-h" || arg == "--help") {
        std::cout << kUso << "\n";
        return 0;
      } else if (!arg.empty() && arg[0] != '-' && arquivo.empty()) {
        arquivo = arg;
      } else {
        throw Erro{std::string(kUso)};
      }
    }
    if (arquivo.empty()) throw Erro{std::string(kUso)};
  } catch (const Erro& e) {
    std::cerr << "tavo-banco-demo: " << e.mensagem << "\n";
    return 2;
  }

  std::string senha;
  try {
    senha = tavo::LeConfiguracao(tavo::ArquivoDeConfiguracao()).senhaBanco;
  } catch (const tavo::Falha& f) {
    std::cerr << "tavo-banco-demo: " << f.descricao() << "\n";
    return 2;
  }

  // Created here, exclusively, so that an existing file is never touched;
  // the engine then takes the empty file for a new database.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    const int e = errno;
    std::cerr << "tavo-banco-demo: "
              << (e == EEXIST ? arquivo + ": o arquivo já existe; não será sobrescrito"
                              : tavo::FalhaDoSistema(e, arquivo).descricao())
              << "\n";
    return 1;
  }
  ::close(fd);

  try {
    Contagem n;
    int64_t tamanho = 0;
    {
      Banco banco(arquivo, senha);
      // Nothing to protect while the file is being made: a failure removes it.
      banco.Executa("PRAGMA journal_mode = OFF");
      banco.Executa("PRAGMA synchronous = OFF");
      banco.Executa("PRAGMA cache_size = -65536");
      banco.Executa("BEGIN");
      n = Preenche(banco, megabytes * 1024 * 1024);
      banco.Executa("COMMIT");
      tamanho = banco.Tamanho();
    }
    std::cout << "Banco de demonstração criado: " << arquivo << " (" << tamanho / (1024 * 1024)
              << " MB)\n"
              << "  " << n.unidades << " unidades de ensino, " << n.ambientes << " ambientes, "
              << n.usuarios << " usuários\n"
              << "  " << n.turmas << " turmas com " << n.seriesDeTurma << " séries, " << n.alunos
              << " alunos, " << n.notas << " notas\n"
              << "  versão instalada 2005.1.x; chave: a senha configurada\n";
    return 0;
  } catch (const Erro& e) {
    std::filesystem::remove(arquivo);
    std::cerr << "tavo-banco-demo: " << e.mensagem << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::filesystem::remove(arquivo);
    std::cerr << "tavo-banco-demo: " << e.what() << "\n";
    return 1;
  }
}
