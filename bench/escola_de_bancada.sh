# The benchmarks' school, shared by the whole-update, the rehearsal and the
# scale benchmarks (sourced, bash). After escola_de_bancada TRABALHO UNIDADE
# [MB]: settings of its own (its own password, C: is UNIDADE) in
# ATUALIZATAVO_CONFIG, a demo database of MB megabytes (default 200) at
# version 2005.297.x in TRABALHO/base.mdb, sql_no_banco FILE (the shell
# keyed with that password, SQL from standard input) and script_de_versao V
# (the statements of version 2005.V, as the package and the shell get
# them). banco_de_bancada FILE MB makes another such database. Needs $build.

escola_de_bancada() {
  senha='senha-da-bancada'
  export ATUALIZATAVO_CONFIG=$1/atualizatavo.ini
  printf '[banco]\nsenha = %s\n[unidades]\nC = %s\n' "$senha" "$2" >"$ATUALIZATAVO_CONFIG"
  chmod 600 "$ATUALIZATAVO_CONFIG"
  banco_de_bancada "$1/base.mdb" "${3:-200}"
}

# A demo database of MB megabytes at version 2005.297.x, keyed with the
# school's password; `alunos` becomes its highest pupil code, which the
# version scripts' updates reach.
#   banco_de_bancada ARQUIVO MB
banco_de_bancada() {
  echo "Criando o banco de demonstração de $2 MB ..."
  "$build/tools/tavo-banco-demo" "$1" --tamanho-mb "$2" >/dev/null
  echo "UPDATE versao_tavo SET versao = '2005.297.x';" | sql_no_banco "$1"
  alunos=$(echo "SELECT max(codigo) FROM AVE_ALUNO;" | sql_no_banco "$1")
}

sql_no_banco() {
  { echo "PRAGMA key = '$senha';"; cat; } | sqlcipher -batch -noheader -list "$1" | sed '/^ok$/d'
}

# Version V: a new table, then LOTES batches (default 9) of POR_LOTE
# statements (default 111), each batch one transaction (inserts into the new
# table, every fifth an update of a pupil): 1,000 statements by default. The
# package gets it as a Windows script (GO lines, CR LF, Windows-1252); the
# shell the same statements.
#   script_de_versao V [LOTES POR_LOTE]
script_de_versao() {
  awk -v v="$1" -v alunos="$alunos" -v lotes="${2:-9}" -v por_lote="${3:-111}" 'BEGIN {
    q = "\047"
    print "* Versão 2005." v ": registro de ocorrências dos alunos"
    print "CREATE TABLE AVE_OCORRENCIA_" v " (codigo integer PRIMARY KEY, codigo_ave_aluno integer NOT NULL, descricao varchar(120), data_hora varchar(20));"
    print "GO"
    n = 1
    for (b = 1; b <= lotes; b++) {
      print "begin transaction;"
      for (k = 1; k <= por_lote; k++) {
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
