#pragma once

namespace tavo::demo {

// The demo school's tables: those the updater touches, with the further
// columns a school system keeps. The two columns the built-in adjustments
// add (APE_comp_ensino_ue.codigo_matriz_curricular, APE_disciplinas.codigo_vul)
// are left out, so that the adjustments have their work to do.
inline constexpr const char* kEsquemaDemo = R"(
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

}  // namespace tavo::demo
