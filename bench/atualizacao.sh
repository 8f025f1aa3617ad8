#!/usr/bin/env bash
# The whole update against the same work done by the standard tools one
# after another, side by side in one run.
#
# A school on a drive folder mapped as C: (as the demo and the end-to-end
# tests lay it out): a 200 MB encrypted demo database in the web root,
# keyed with the configured password, and two update packages made from the
# installed program, each with 20,000 web files (1 GiB) in
# Arquivos_Atualizados and the scripts of 3 pending versions of 1,000
# statements each. One package's control file holds just those 3 versions;
# the other's holds 300 lines, the 297 before them being older versions
# the database already has (the program compares the second component of
# the label as a number, and the database records 2005.297), so that the
# same 3 are pending.
#
# Timed, each on a fresh copy of the school (the reset is outside the
# clock):
#   - AtualizaTavo --sem-janela from each package (backup, copy of the web
#     files, built-in adjustments, the 3 versions);
#   - the tools: pigz -3 of the database into the backup folder + sync of
#     the archive, cp -a of the tree into the web root, and one sqlcipher
#     shell session running the three scripts and recording the version;
#   - the plain copies: cp of the database into the backup folder + sync,
#     cp -a of the tree into the web root + sync, and the same sqlcipher
#     session (the least a backup, a copy and the scripts cost by hand).
# One warm-up run of each (checked: exit status, version recorded, rows,
# the archive and the copied tree), then ROUNDS rounds, the first of the
# three changing every round; the medians count.
#
# Targets: the 300-line run at most 1.2 times the 3-line one; the whole
# update at most 1.3 times the tools; against the plain copies at most 0.8
# times on all cores and 1.0 times on two. With --nucleos 2 (or ambos, the
# default) the same runs pinned to two cores (taskset -c 0,1) and pigz
# with -p 2.
#
#   bench/atualizacao.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# BUILD_DIR (default: build) is configured with RelWithDebInfo when new and
# the program, the kit and the demo tools are built there. Set TMPDIR to
# put the ~3.5 GB of work files elsewhere.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
# shellcheck source=bench/escola_de_bancada.sh
source "$raiz_repo/bench/escola_de_bancada.sh"
inicia_bancada ambos "$@"

exige_ferramentas cmake ninja sqlcipher pigz unzip taskset iconv /usr/bin/time
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo copia_pasta_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/atualizacao-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
unidade=$trabalho/c
raiz_web=$unidade/inetpub/wwwroot
banco=$raiz_web/tavo/bd/QUEL_DAT.mdb
backup=$raiz_web/tavo/bkp_atualizacao
pacote3=$unidade/pacote_3
pacote300=$unidade/pacote_300
mkdir -p "$unidade" "$trabalho/sql"

escola_de_bancada "$trabalho" "$unidade"
versoes=(298 299 300)
for v in "${versoes[@]}"; do
  script_de_versao "$v" >"$trabalho/sql/2005.$v.utf8"
  grep -v '^GO$' "$trabalho/sql/2005.$v.utf8" | grep -v '^\*' >"$trabalho/sql/2005.$v.sql"
  echo "UPDATE versao_tavo SET versao = '2005.$v.x', usuario_altr = 'sistema', data_hora_altr = '2007/12/06 10:00:00';" \
    >>"$trabalho/sql/2005.$v.sql"
done
cat "$trabalho"/sql/2005.{298,299,300}.sql >"$trabalho/sql/sessao.sql"
inserts=$(grep -c '^INSERT INTO AVE_OCORRENCIA_300 ' "$trabalho/sql/2005.300.sql")

echo "Montando os pacotes (20.000 arquivos, 1 GiB) ..."
monta_pacote() {
  local pacote=$1 linhas=$2
  mkdir -p "$pacote"
  cmake --install "$build" --prefix "$pacote" >/dev/null
  for v in "${versoes[@]}"; do
    sed 's/$/\r/' "$trabalho/sql/2005.$v.utf8" | iconv -f UTF-8 -t WINDOWS-1252 >"$pacote/2005.$v.txt"
  done
  seq $((301 - linhas)) 300 | sed 's/^/2005./; s/$/\r/' >"$pacote/controle_versao.txt"
}
monta_pacote "$pacote3" 3
monta_pacote "$pacote300" 300
"$build/bench/copia_pasta_bench" gera "$pacote3/Arquivos_Atualizados" 20000 $((1024 * 1024 * 1024)) >/dev/null
# The same files in the second package, without a second GiB on disk.
cp -al "$pacote3/Arquivos_Atualizados" "$pacote300/"
arquivos_pacote=$(find "$pacote3/Arquivos_Atualizados" -type f | wc -l)

# The school as it stands before each run: the old web pages and a fresh
# copy of the database; every dirty page written out, so that no run pays
# for another's write-back.
restaura_escola() {
  rm -rf "$unidade/inetpub"
  mkdir -p "$raiz_web/tavo/bd"
  printf 'versão antiga\r\n' >"$raiz_web/tavo/index.asp"
  printf 'configuração local\r\n' >"$raiz_web/tavo/config.asp"
  cp "$trabalho/base.mdb" "$banco"
  sync
}

roda_tavo() {
  saida_comando=$trabalho/saida.txt cronometra_comando \
    env -C "$1" DISPLAY= "${fixa[@]}" ./AtualizaTavo --sem-janela
}
# The three tools one after another, each stamping its end.
roda_ferramentas() {
  # shellcheck disable=SC2016
  saida_comando=$trabalho/saida.txt cronometra_comando "${fixa[@]}" bash -c '
    set -e
    mkdir -p "$4"
    pigz -3 -p "$1" -c "$2" >"$4/QUEL_DAT.mdb.gz"
    sync "$4/QUEL_DAT.mdb.gz"
    date +%s.%N >"$7/marca.pigz"
    cp -a "$5/." "$6/"
    date +%s.%N >"$7/marca.cp"
    { echo ".bail on"; echo "PRAGMA key = '"'"'$3'"'"';"; cat "$7/sql/sessao.sql"; } |
      sqlcipher -batch "$2" >/dev/null
  ' ferramentas "$nucleos" "$banco" "$senha" "$backup" "$pacote3/Arquivos_Atualizados" \
    "$raiz_web" "$trabalho"
}

# The plain copies one after another: cp + sync, cp -a + sync, sqlcipher
# (copias_simples, bench/comum.sh).
roda_copias() {
  # shellcheck disable=SC2016
  saida_comando=$trabalho/saida.txt cronometra_comando "${fixa[@]}" bash -c "$(declare -f copias_simples)"'
    copias_simples "$@"' copias "$banco" "$senha" "$backup" "$pacote3/Arquivos_Atualizados" "$raiz_web" \
    "$trabalho/sql/sessao.sql"
}

# One more run of a package, outside the medians, with each progress line
# stamped as it arrives: prints how long the start, the backup, the copy
# and the database update took (the phases begin at the progress texts
# "Criando cópia de segurança", the first copied file or folder, and
# "Atualizando o banco de dados").
perfil_tavo() {
  restaura_escola
  local t0 t1
  t0=$(agora)
  (cd "$1" && DISPLAY='' "${fixa[@]}" ./AtualizaTavo --sem-janela 2>&1 >/dev/null |
    perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' >"$trabalho/perfil.txt")
  t1=$(agora)
  awk -v a="$t0" -v b="$t1" '
    !cb && /Criando cópia de segurança/ {cb = $1}
    !cc && (/ Lendo a subpasta / || / Copiando o arquivo /) {cc = $1}
    !bd && /Atualizando o banco de dados/ {bd = $1}
    END {
      if (!cb || !cc || !bd) {print "(os textos de andamento não permitem separar as fases)"; exit}
      printf "início %.2f s, backup %.2f s, cópia %.2f s, banco %.2f s\n", cb - a, cc - cb, bd - cc, b - bd
    }' "$trabalho/perfil.txt"
}

confere_banco() {
  confere_versao_e_linhas "$1" "$banco" 2005.300.x AVE_OCORRENCIA_300 "$inserts" "$trabalho/saida.txt"
}
confere_tudo() {
  confere_banco "$1"
  # The old index.asp and config.asp stay beside the copied files.
  confere_copiados "$1" "$raiz_web" "$arquivos_pacote"
  confere_backup "$1" "$backup" "$trabalho/base.mdb"
}

# Prints the wall time, the processor time, and for the tools the time of
# each: pigz + sync, cp -a, sqlcipher.
mede() {
  restaura_escola
  local r t0
  case $1 in
    tavo3) r=$(roda_tavo "$pacote3") ;;
    tavo300) r=$(roda_tavo "$pacote300") ;;
    ferramentas)
      t0=$(agora)
      r=$(roda_ferramentas)
      ;;
    copias) r=$(roda_copias) ;;
  esac
  if [[ $1 == ferramentas ]]; then
    awk -v r="$r" -v a="$t0" -v p="$(cat "$trabalho/marca.pigz")" -v c="$(cat "$trabalho/marca.cp")" \
      'BEGIN {split(r, x, " "); printf "%s %s %.3f %.3f %.3f\n", x[1], x[2], p - a, c - p, a + x[1] - c}'
  else
    echo "$r"
  fi
}

declare -A nome=([tavo3]="AtualizaTavo, controle de 3 linhas" [tavo300]="AtualizaTavo, controle de 300 linhas"
  [ferramentas]="pigz -3 + sync, cp -a, sqlcipher"
  [copias]="cp + sync, cp -a + sync, sqlcipher")
concorrentes=(tavo3 tavo300 ferramentas copias)
resumo=()

for variante in "${variantes[@]}"; do
  inicia_variante "$variante" "pigz -p 2"
  echo "Aquecimento: uma vez cada, conferida; depois $rodadas rodadas, a primeira trocando a cada"
  echo "rodada; vale a mediana."
  linha="aquecimento:"
  for c in "${concorrentes[@]}"; do
    r=$(mede "$c")
    confere_tudo "${nome[$c]}"
    linha+=$(printf '  %s %.2f s' "$c" "${r%% *}")
  done
  echo "$linha"

  declare -A paredes=() cpus=()
  partes_pigz=() partes_cp=() partes_sql=()
  for ((i = 0; i < rodadas; i++)); do
    linha="rodada $((i + 1)):"
    for ((j = 0; j < ${#concorrentes[@]}; j++)); do
      c=${concorrentes[$(((i + j) % ${#concorrentes[@]}))]}
      r=$(mede "$c")
      read -r parede cpu p_pigz p_cp p_sql <<<"$r"
      confere_banco "${nome[$c]}"
      paredes[$c]+="$parede "
      cpus[$c]+="$cpu "
      if [[ $c == ferramentas ]]; then
        partes_pigz+=("$p_pigz") partes_cp+=("$p_cp") partes_sql+=("$p_sql")
      fi
      linha+=$(printf '  %s %.2f s' "$c" "$parede")
    done
    echo "$linha"
  done

  # shellcheck disable=SC2086
  {
    m3=$(mediana ${paredes[tavo3]})
    m300=$(mediana ${paredes[tavo300]})
    mf=$(mediana ${paredes[ferramentas]})
    mc=$(mediana ${paredes[copias]})
  }
  printf '\n%-42s %10s %10s %10s\n' "mediana" "parede s" "CPU s" "CPU/parede"
  for c in "${concorrentes[@]}"; do
    # shellcheck disable=SC2086
    awk -v n="${nome[$c]}" -v p="$(mediana ${paredes[$c]})" -v u="$(mediana ${cpus[$c]})" \
      'BEGIN {printf "%-42s %10.2f %10.2f %10.1f\n", n, p, u, u / p}'
  done
  printf '  %-40s %10.2f\n' "pigz -3 + sync" "$(mediana "${partes_pigz[@]}")" \
    "cp -a" "$(mediana "${partes_cp[@]}")" "sqlcipher" "$(mediana "${partes_sql[@]}")"

  if command -v perl >/dev/null && perl -MTime::HiRes -e 1 2>/dev/null; then
    echo
    echo "Fases de uma execução a mais de cada pacote (fora das medianas):"
    printf '  %-38s %s\n' "${nome[tavo3]}" "$(perfil_tavo "$pacote3")" \
      "${nome[tavo300]}" "$(perfil_tavo "$pacote300")"
  fi

  # Against the plain copies: 0.8 on all cores, 1.0 pinned to two.
  meta_copias=0.8
  [[ $variante == 2 ]] && meta_copias=1.0
  tabela=$(awk -v a="$m3" -v b="$m300" -v f="$mf" -v c="$mc" -v m="$meta_copias" -v n="$descricao" 'BEGIN {
    r1 = b / a; r2 = a / f; r3 = b / f; r4 = a / c; r5 = b / c
    printf "| controle de 300 linhas / de 3 | %.2f s | %.2f s | %.2f | ≤ 1.20 %s | %s |\n", b, a, r1, (r1 <= 1.2 ? "ok" : "FORA"), n
    printf "| atualização (3 linhas) / ferramentas | %.2f s | %.2f s | %.2f | ≤ 1.30 %s | %s |\n", a, f, r2, (r2 <= 1.3 ? "ok" : "FORA"), n
    printf "| atualização (300 linhas) / ferramentas | %.2f s | %.2f s | %.2f | ≤ 1.30 %s | %s |\n", b, f, r3, (r3 <= 1.3 ? "ok" : "FORA"), n
    printf "| atualização (3 linhas) / cópias simples | %.2f s | %.2f s | %.2f | ≤ %.1f %s | %s |\n", a, c, r4, m, (r4 <= m ? "ok" : "FORA"), n
    printf "| atualização (300 linhas) / cópias simples | %.2f s | %.2f s | %.2f | ≤ %.1f %s | %s |\n", b, c, r5, m, (r5 <= m ? "ok" : "FORA"), n
  }')
  echo
  echo "$tabela"
  resumo+=("$tabela")
  unset paredes cpus
done

imprime_resumo "Resumo (parede, medianas):"
