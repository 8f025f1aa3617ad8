# The benchmarks' school, shared by the whole-update and the rehearsal
# benchmarks (sourced, bash). After escola_de_bancada TRABALHO UNIDADE:
# settings of its own (its own password, C: is UNIDADE) in
# ATUALIZATAVO_CONFIG, a 200 MB demo database at version 2005.297.x in
# TRABALHO/base.mdb, sql_no_banco FILE (the shell keyed with that password,
# SQL from standard input) and script_de_versao V (the statements of
# version 2005.V, as the package and the shell get them). Needs $build.

escola_de_bancada() {
  senha='senha-da-bancada'
  export ATUALIZATAVO_CONFIG=$1/atualizatavo.ini
  printf '[banco]\nsenha = %s\n[unidades]\nC = %s\n' "$senha" "$2" >"$ATUALIZATAVO_CONFIG"
  chmod 600 "$ATUALIZATAVO_CONFIG"
  echo "Criando o banco de demonstração de 200 MB ..."
  "$build/tools/tavo-banco-demo" "$1/base.mdb" --tamanho-mb 200 >/dev/null
  echo "UPDATE versao_tavo SET versao = '2005.297.x';" | sql_no_banco "$1/base.mdb"
  alunos=$(echo "SELECT max(codigo) FROM AVE_ALUNO;" | sql_no_banco "$1/base.mdb")
}

sql_no_banco() {
  { echo "PRAGMA key = '$senha';"; cat; } | sqlcipher -batch -noheader -list "$1" | sed '/^ok$/d'
}

# Version V: a new table, then 9 batches of 111 statements, each batch one
# transaction (inserts into the new table, every fifth an update of a
# pupil). 1,000 statements. The package gets it as a Windows script (GO
# lines, CR LF, Windows-1252); the shell the same statements.
script_de_versao() {
  awk -v v="$1" -v alunos="$alunos" 'BEGIN {
    q = "\047"
    print "* Versão 2005." v ": registro de ocorrências dos alunos"
    print "CREATE TABLE AVE_OCORRENCIA_" v " (codigo integer PRIMARY KEY, codigo_ave_aluno integer NOT NULL, descricao varchar(120), data_hora varchar(20));"
    print "GO"
    n = 1
    for (b = 1; b <= 9; b++) {
      print "begin transaction;"
      for (k = 1; k <= 111; k++) {
        n++
        a = (n * 7919 + v * 104729) % alunos + 1
        if (k % 5 == 0)
          printf "UPDATE AVE_ALUNO SET telefone = %s(61) 9%04d-%04d%s WHERE codigo = %d;\n", q, (a * 31) % 10000, (n * 17) % 10000, q, a
        else
          printf "INSERT INTO AVE_OCORRENCIA_%d (codigo, codigo_ave_aluno, descricao, data_hora) VALUES (%d, %d, %sOcorrência %d da versão 2005.%d: aluno atendido pela coordenação%s, %s2007/12/06 10:%02d:%02d%s);\n", v, n, a, q, n, v, q, q, int(n / 60) % 60, n % 60, q
      }
      print "commit;"
      print "GO"
    }
  }'
}
