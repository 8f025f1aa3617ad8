#!/usr/bin/env bash
# How the whole update grows with the school, against the standard tools
# doing the same work, side by side in one run.
#
# The update is the one bench/atualizacao.sh times (AtualizaTavo
# --sem-janela on a school on a drive folder mapped as C:, one package with
# the installed program), here with one pending version; the tools are cp
# of the database into the backup folder + sync of it, cp -a of the package's
# tree into the web root + sync, and one sqlcipher shell session running the
# same statements and recording the version.
#
# One dimension varies at a time around a middle point (a 200 MB database,
# 20,000 web files of 20 KiB on average, a script of 1,000 statements in 9
# batches):
#   database   50 MB, 200 MB, 1 GB
#   web tree   2,000, 20,000, 100,000 files (40 MB, 400 MB, 2 GB)
#   script     1,000 statements, about 100,000 (900 batches of 111), and
#              one batch of 30,000
#   substitui  100,000 files that all stand in the web root already, as on a
#              school updated before: the update keeps every old file (links,
#              then a zip of them written alongside the copy) and replaces it
# For every point: the wall time, the processor time (user + system, every
# process of the run) and the peak memory of the largest process (its
# maximum resident set, as the kernel keeps it for the waited children:
# GNU time's %M). For the update the processes are the program and the
# holder it starts again to keep the database still while the backup reads
# it (the compression kit runs inside the program, on its threads); which
# of the two was the largest is read from /proc (VmHWM) while it runs. For
# the tools, each one's own maximum under GNU time.
#
# The table puts beside each point the marginal cost from the point below
# it in the same dimension (seconds per 100 MB, per 10,000 files, per 10,000
# statements, for ours and for the tools): where ours grows and the tools'
# does not, the cost departs from linear. Targets: the peak memory at most
# 64 MB at every point; the time ratios are shown without a target
# (bench/atualizacao.sh holds the update's).
#
# Each point is one warm-up of each side (checked: exit status, version
# recorded, rows, the copied tree, the backup) and ROUNDS rounds (default
# 3), which side goes first alternating; the medians count. Every run
# starts from a fresh copy of the school, outside the clock.
#
#   bench/escala.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N] [--rapido]
#
# --nucleos defaults to todos (ambos doubles the time). --rapido runs the
# same points at small sizes (10/20/50 MB, 200/2,000/5,000 files, 1,000 and
# 10,000 statements and one batch of 3,000, 5,000 files replaced), in a
# minute or two, to try the script. DIMENSOES=banco,arvore,script,substitui
# (the default) picks the dimensions;
# the middle point always runs. The whole run took about 7 minutes with
# --rodadas 1 and 10 with the default 3 on a 15-core machine, and needs up
# to about 6 GB under TMPDIR at once (the 100,000-file point; about 8 GB on
# the replacing one, whose zip of the old files is 2 GB more), freed as it
# goes.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
# shellcheck source=bench/escola_de_bancada.sh
source "$raiz_repo/bench/escola_de_bancada.sh"

rapido=0
opcoes=()
for a in "$@"; do
  if [[ $a == --rapido ]]; then rapido=1; else opcoes+=("$a"); fi
done
rodadas_padrao=3
inicia_bancada todos "${opcoes[@]}"

exige_ferramentas cmake ninja sqlcipher unzip taskset iconv perl /usr/bin/time
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo copia_pasta_bench

if ((rapido)); then
  bancos=(10 20 50) arvores=(200 2000 5000)
  script_grande=(90 111) lote_unico=3000
else
  bancos=(50 200 1000) arvores=(2000 20000 100000)
  script_grande=(900 111) lote_unico=30000
fi
banco_meio=${bancos[1]} arvore_meio=${arvores[1]}
bytes_por_arquivo=20480
limite_kb=$((64 * 1024))
dimensoes=${DIMENSOES:-banco,arvore,script,substitui}

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/escala-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
unidade=$trabalho/c
raiz_web=$unidade/inetpub/wwwroot
banco=$raiz_web/tavo/bd/QUEL_DAT.mdb
backup=$raiz_web/tavo/bkp_atualizacao
pacote=$unidade/pacote
arvore_pacote=$pacote/Arquivos_Atualizados
mkdir -p "$unidade" "$trabalho/sql"
df -h "$trabalho" | awk 'NR == 2 {printf "Espaço livre em %s: %s\n", $6, $4}'

declare -A alunos_de=()
escola_de_bancada "$trabalho" "$unidade" "$banco_meio"
mv "$trabalho/base.mdb" "$trabalho/base_$banco_meio.mdb"
alunos_de[$banco_meio]=$alunos

mkdir -p "$pacote"
cmake --install "$build" --prefix "$pacote" >/dev/null
printf '2005.298\r\n' >"$pacote/controle_versao.txt"

# The web trees, each made when a point needs it and kept under
# TRABALHO/arvore_N; the point's tree is moved into the package.
gera_arvore() {
  [[ -d $trabalho/arvore_$1 ]] && return
  echo "Gerando a árvore de $1 arquivos ($(($1 * bytes_por_arquivo / 1000000)) MB) ..."
  "$build/bench/copia_pasta_bench" gera "$trabalho/arvore_$1" "$1" $(($1 * bytes_por_arquivo)) >/dev/null
}
gera_banco() {
  [[ -f $trabalho/base_$1.mdb ]] && return
  banco_de_bancada "$trabalho/base_$1.mdb" "$1"
  alunos_de[$1]=$alunos
}

# The point's version 2005.298: the package's Windows script, the shell's
# session, and how many rows the new table gets.
#   prepara_script BANCO_MB LOTES POR_LOTE
prepara_script() {
  alunos=${alunos_de[$1]}
  script_de_versao 298 "$2" "$3" >"$trabalho/sql/2005.298.utf8"
  sed 's/$/\r/' "$trabalho/sql/2005.298.utf8" | iconv -f UTF-8 -t WINDOWS-1252 >"$pacote/2005.298.txt"
  {
    echo ".bail on"
    echo "PRAGMA key = '$senha';"
    grep -v '^GO$' "$trabalho/sql/2005.298.utf8" | grep -v '^\*'
    echo "UPDATE versao_tavo SET versao = '2005.298.x', usuario_altr = 'sistema', data_hora_altr = '2007/12/06 10:00:00';"
  } >"$trabalho/sql/sessao.sql"
  inserts=$(grep -c '^INSERT INTO AVE_OCORRENCIA_298 ' "$trabalho/sql/sessao.sql")
}

# The school as it stands before each run: the old web pages (on the
# replacing point, every file of the package already in place: for the
# update in the folders it writes, in lower case, as a run before it would
# have left them; for the tools as cp -a makes them) and a fresh copy of the
# point's database; every dirty page written out, so that no run pays for
# another's write-back.
#   restaura_escola tavo|ferramentas
restaura_escola() {
  rm -rf "$unidade/inetpub"
  mkdir -p "$raiz_web/tavo/bd"
  printf 'versão antiga\r\n' >"$raiz_web/tavo/index.asp"
  printf 'configuração local\r\n' >"$raiz_web/tavo/config.asp"
  if [[ $dimensao == substitui && $1 == tavo ]]; then
    (cd "$arvore_pacote" && find . -type f) | tar -C "$arvore_pacote" -cf - -T - |
      tar -C "$raiz_web" -xf - --transform 's,^.*/,\L&,'
  elif [[ $dimensao == substitui ]]; then
    cp -a "$arvore_pacote/." "$raiz_web/"
  fi
  cp "$trabalho/base_$banco_ponto.mdb" "$banco"
  sync
}

# Watches the process tree under a pid until that pid is gone, and writes
# for each program (its name, "(retenção)" for the holder) the highest
# VmHWM it saw, in kB, largest first. VmHWM is the process's own peak so
# far, so a sample every few milliseconds misses only what a process grows
# in its last moments; GNU time's %M gives the exact largest.
# shellcheck disable=SC2016
vigia='
use strict;
use warnings;
use Time::HiRes qw(sleep);
my ($raiz, $saida) = @ARGV;
my %pico;
sub filhos {
  my @f;
  for my $t (glob "/proc/$_[0]/task/*") {
    open(my $h, "<", "$t/children") or next;
    my $c = do { local $/; <$h> } // "";
    push @f, split " ", $c;
  }
  return @f;
}
while (kill 0, $raiz) {
  my @fila = filhos($raiz);
  while (defined(my $p = shift @fila)) {
    push @fila, filhos($p);
    open(my $s, "<", "/proc/$p/status") or next;
    my ($hwm) = map { /^VmHWM:\s+(\d+)/ ? $1 : () } <$s>;
    open(my $l, "<", "/proc/$p/cmdline") or next;
    my @arg = split /\0/, do { local $/; <$l> } // "";
    next unless defined $hwm && @arg;
    (my $nome = $arg[0]) =~ s{.*/}{};
    $nome .= " (retenção)" if grep { $_ eq "--interno-retem-banco" } @arg;
    $pico{$nome} = $hwm if !defined $pico{$nome} || $hwm > $pico{$nome};
  }
  sleep 0.01;
}
open(my $o, ">", $saida) or die;
printf $o "%s\t%d\n", $_, $pico{$_} for sort { $pico{$b} <=> $pico{$a} } keys %pico;
'

# Stamps each line of standard error as it arrives, for the phases.
# shellcheck disable=SC2016
carimbo='use Time::HiRes qw(time); $| = 1; while (<STDIN>) { printf "%.6f %s", time, $_ }'

# Runs the update from the package, its standard error stamped line by line
# into TRABALHO/perfil.txt; prints the wall time, the processor time, the
# peak of the largest process in kB, the name of that process, the phases:
# start, backup, copy, database (seconds; they begin at the progress texts
# "Criando cópia de segurança", the first copied file or folder, and
# "Atualizando o banco de dados"), and the holder's own peak in kB.
roda_tavo() {
  local t0 t1 pid vig carimbador fifo=$trabalho/erro.fifo
  rm -f "$fifo" && mkfifo "$fifo"
  perl -e "$carimbo" <"$fifo" >"$trabalho/perfil.txt" &
  carimbador=$!
  t0=$(agora)
  /usr/bin/time -f '%U %S %M' -o "$trabalho/tempo.txt" \
    env -C "$pacote" DISPLAY= "${fixa[@]}" ./AtualizaTavo --sem-janela >"$trabalho/saida.txt" 2>"$fifo" &
  pid=$!
  perl -e "$vigia" "$pid" "$trabalho/picos.txt" &
  vig=$!
  if ! wait "$pid"; then
    wait "$vig" "$carimbador" || true
    echo "falhou: AtualizaTavo --sem-janela" >&2
    cat "$trabalho/saida.txt" "$trabalho/perfil.txt" "$trabalho/tempo.txt" >&2
    exit 1
  fi
  t1=$(agora)
  wait "$vig" "$carimbador"
  local maior retencao
  maior=$(head -n 1 "$trabalho/picos.txt" | cut -f 1)
  retencao=$(awk -F '\t' '/retenção/ {print $2}' "$trabalho/picos.txt")
  awk -v a="$t0" -v b="$t1" -v m="${maior:-?}" -v t="$(cat "$trabalho/tempo.txt")" -v r="${retencao:-0}" '
    !cb && /Criando cópia de segurança/ {cb = $1}
    !cc && (/ Lendo a subpasta / || / Copiando o arquivo /) {cc = $1}
    !bd && /Atualizando o banco de dados/ {bd = $1}
    END {
      split(t, x, " ")
      gsub(/ /, "_", m)
      if (!cb || !cc || !bd) fases = "- - - -"
      else fases = sprintf("%.3f %.3f %.3f %.3f", cb - a, cc - cb, bd - cc, b - bd)
      printf "%.3f %.3f %d %s %s %d\n", b - a, x[1] + x[2], x[3], m, fases, r
    }' "$trabalho/perfil.txt"
}

# The tools one after another, each under GNU time for its own peak; prints
# the wall time, the processor time of them all, the largest peak in kB,
# the tool it was, and the time of each: cp + sync of the database, cp -a +
# sync of the tree, the sqlcipher session.
roda_ferramentas() {
  local t0 t1
  rm -f "$trabalho/picos_ferramentas.txt"
  t0=$(agora)
  # shellcheck disable=SC2016
  if ! /usr/bin/time -f '%U %S %M' -o "$trabalho/tempo.txt" "${fixa[@]}" bash -c '
    set -e
    m=$6/picos_ferramentas.txt
    mkdir -p "$3"
    /usr/bin/time -a -o "$m" -f "cp %M" cp "$1" "$3/QUEL_DAT.mdb"
    /usr/bin/time -a -o "$m" -f "sync %M" sync "$3/QUEL_DAT.mdb"
    date +%s.%N >"$6/marca.banco"
    /usr/bin/time -a -o "$m" -f "cp_-a %M" cp -a "$4/." "$5/"
    /usr/bin/time -a -o "$m" -f "sync %M" sync
    date +%s.%N >"$6/marca.arvore"
    /usr/bin/time -a -o "$m" -f "sqlcipher %M" sqlcipher -batch "$1" <"$6/sql/sessao.sql" >/dev/null
  ' ferramentas "$banco" "$senha" "$backup" "$arvore_pacote" "$raiz_web" "$trabalho" \
    >"$trabalho/saida.txt" 2>&1; then
    echo "falhou: as ferramentas" >&2
    cat "$trabalho/saida.txt" >&2
    exit 1
  fi
  t1=$(agora)
  local maior
  maior=$(sort -k2,2nr "$trabalho/picos_ferramentas.txt" | head -n 1)
  awk -v a="$t0" -v b="$t1" -v t="$(cat "$trabalho/tempo.txt")" -v m="$maior" \
    -v pb="$(cat "$trabalho/marca.banco")" -v pa="$(cat "$trabalho/marca.arvore")" 'BEGIN {
      split(t, x, " "); split(m, y, " ")
      printf "%.3f %.3f %d %s %.3f %.3f %.3f\n", b - a, x[1] + x[2], (x[3] > y[2] ? x[3] : y[2]), \
        (x[3] > y[2] ? "bash" : y[1]), pb - a, pa - pb, b - pa
    }'
}

confere_banco() {
  confere_versao_e_linhas "$1" "$banco" 2005.298.x AVE_OCORRENCIA_298 "$inserts" "$trabalho/saida.txt"
}
confere_tudo() {
  confere_banco "$1"
  confere_copiados "$1" "$raiz_web" "$arquivos_ponto"
  confere_backup "$1" "$backup" "$trabalho/base_$banco_ponto.mdb"
  # The update keeps the replaced files in a zip of their own.
  if [[ $1 == tavo && $dimensao == substitui ]]; then
    local guardados
    guardados=$(find "$backup" -type f -name 'WEB_*.zip' | head -n 1)
    if [[ -z $guardados ]] || ! unzip -tqq "$guardados" >/dev/null; then
      echo "$1: o zip dos arquivos substituídos falta ou não confere em $backup:" >&2
      ls "$backup" >&2
      exit 1
    fi
  fi
}

mede() {
  restaura_escola "$1"
  if [[ $1 == tavo ]]; then roda_tavo; else roda_ferramentas; fi
}

# The points: dimension, database MB, files, batches, statements per batch,
# name. The middle point belongs to every dimension.
pontos=("meio $banco_meio $arvore_meio 9 111")
[[ ,$dimensoes, == *,banco,* ]] && pontos+=("banco ${bancos[0]} $arvore_meio 9 111" "banco ${bancos[2]} $arvore_meio 9 111")
[[ ,$dimensoes, == *,arvore,* ]] && pontos+=("arvore $banco_meio ${arvores[0]} 9 111" "arvore $banco_meio ${arvores[2]} 9 111")
[[ ,$dimensoes, == *,script,* ]] && pontos+=("script $banco_meio $arvore_meio ${script_grande[*]}" "lote $banco_meio $arvore_meio 1 $lote_unico")
[[ ,$dimensoes, == *,substitui,* ]] && pontos+=("substitui $banco_meio ${arvores[2]} 9 111")

declare -A resultado=()
echo "Aquecimento de cada lado em cada ponto, conferido; depois $rodadas rodadas, quem vai primeiro"
echo "trocando a cada rodada; vale a mediana. A máquina é dividida com outros trabalhos: os"
echo "tempos têm ruído."
for ponto in "${pontos[@]}"; do
  read -r dimensao banco_ponto arquivos_ponto lotes por_lote <<<"$ponto"
  comandos=$((1 + lotes * por_lote))
  chave="$banco_ponto $arquivos_ponto $comandos"
  [[ $dimensao == substitui ]] && chave+=" substitui"
  gera_banco "$banco_ponto"
  gera_arvore "$arquivos_ponto"
  prepara_script "$banco_ponto" "$lotes" "$por_lote"
  mv "$trabalho/arvore_$arquivos_ponto" "$arvore_pacote"
  for variante in "${variantes[@]}"; do
    fixa_nucleos "$variante"
    printf '\n[%s] banco %d MB, %d arquivos, %d comandos em %d lote(s); %s núcleos\n' \
      "$dimensao" "$banco_ponto" "$arquivos_ponto" "$comandos" "$lotes" "$nucleos"
    for lado in tavo ferramentas; do
      r=$(mede "$lado")
      confere_tudo "$lado"
      printf '  aquecimento %-12s %s\n' "$lado" "$r"
    done
    declare -A amostras=()
    for ((i = 0; i < rodadas; i++)); do
      for lado in $( ((i % 2)) && echo ferramentas tavo || echo tavo ferramentas); do
        r=$(mede "$lado")
        confere_banco "$lado"
        printf '  rodada %d %-12s %s\n' "$((i + 1))" "$lado" "$r"
        amostras[$lado]+="$r"$'\n'
      done
    done
    # The median of each column, but the highest of the peaks; the process
    # named is the one of the round with the highest peak.
    for lado in tavo ferramentas; do
      resultado["$variante $chave $lado"]=$(printf '%s' "${amostras[$lado]}" | awk '
        {for (c = 1; c <= NF; c++) v[c, NR] = $c; n = NR; nc = NF
         if ($3 > pico) {pico = $3; proc = $4}
         if (NF >= 9 && $9 > retencao) retencao = $9}
        END {
          linha = ""
          for (c = 1; c <= nc; c++) {
            if (c == 4) {linha = linha " " proc; continue}
            for (i = 1; i <= n; i++) w[i] = v[c, i]
            for (i = 2; i <= n; i++) for (j = i; j > 1 && w[j - 1] + 0 > w[j] + 0; j--) {t = w[j]; w[j] = w[j - 1]; w[j - 1] = t}
            linha = linha " " (c == 3 ? pico : c == 9 ? retencao + 0 : w[int((n + 1) / 2)])
          }
          print substr(linha, 2)
        }')
    done
    unset amostras
  done
  mv "$arvore_pacote" "$trabalho/arvore_$arquivos_ponto"
  # What only this point needed goes now: the big database and trees.
  [[ $banco_ponto != "$banco_meio" ]] && rm -f "$trabalho/base_$banco_ponto.mdb"
  [[ $arquivos_ponto != "$arvore_meio" ]] && rm -rf "$trabalho/arvore_$arquivos_ponto"
  rm -rf "$unidade/inetpub"
done

cpu_modelo=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
resumo=()
for variante in "${variantes[@]}"; do
  fixa_nucleos "$variante"
  if [[ $variante == 2 ]]; then descricao="2 núcleos (taskset -c 0,1)"; else descricao="$nucleos núcleos (todos)"; fi
  echo
  echo "=== Escala, $descricao; $cpu_modelo; medianas de $rodadas rodada(s), máquina dividida ==="
  echo "Pico: o maior processo (GNU time %M; o nome lido de /proc; retenção: o do processo que retém o"
  echo "banco durante o backup, lido de /proc). Marginal: segundos a mais por"
  echo "100 MB de banco, por 10.000 arquivos, por 10.000 comandos, desde o ponto abaixo na mesma"
  echo "dimensão (nosso / ferramentas)."
  echo "| dimensão | ponto | nosso s | ferramentas s | razão | CPU nosso s | CPU ferramentas s | pico nosso MB (processo; retenção) | pico ferramentas MB (processo) | marginal nosso / ferramentas |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  # Each dimension in order of size, the middle point in its place.
  linhas() {
    local d=$1 unidade_nome=$2 anterior="" anterior_tamanho="" tamanho
    shift 2
    for chave in "$@"; do
      [[ -n ${resultado["$variante $chave tavo"]:-} ]] || continue
      read -r b a c _ <<<"$chave"
      case $d in banco) tamanho=$b ;; arvore) tamanho=$a ;; *) tamanho=$c ;; esac
      awk -v n="$(printf '%d MB, %d arquivos, %d comandos' "$b" "$a" "$c")${lote_rotulo[$chave]:-}" \
        -v t="${resultado["$variante $chave tavo"]}" -v f="${resultado["$variante $chave ferramentas"]}" \
        -v ant_t="${anterior:+${resultado["$variante $anterior tavo"]}}" \
        -v ant_f="${anterior:+${resultado["$variante $anterior ferramentas"]}}" \
        -v tam="$tamanho" -v ant_tam="${anterior_tamanho:-0}" -v u="$unidade_nome" -v d="$d" 'BEGIN {
          split(t, x, " "); split(f, y, " ")
          gsub(/_/, " ", x[4]); gsub(/_/, " ", y[4])
          marginal = "—"
          if (ant_t != "") {
            split(ant_t, px, " "); split(ant_f, py, " ")
            marginal = sprintf("%.3f / %.3f", (x[1] - px[1]) / (tam - ant_tam) * u, (y[1] - py[1]) / (tam - ant_tam) * u)
          }
          printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f (%s; %.1f) | %.1f (%s) | %s |\n", d, n, x[1], y[1], x[1] / y[1], \
            x[2], y[2], x[3] / 1024, x[4], x[9] / 1024, y[3] / 1024, y[4], marginal
        }'
      anterior=$chave anterior_tamanho=$tamanho
    done
  }
  declare -A lote_rotulo=(["$banco_meio $arvore_meio $((1 + lote_unico))"]=" (um lote)"
    ["$banco_meio ${arvores[2]} 1000 substitui"]=" (todos já na raiz web)")
  meio="$banco_meio $arvore_meio 1000"
  linhas banco 100 "${bancos[0]} $arvore_meio 1000" "$meio" "${bancos[2]} $arvore_meio 1000"
  linhas arvore 10000 "$banco_meio ${arvores[0]} 1000" "$meio" "$banco_meio ${arvores[2]} 1000"
  linhas script 10000 "$meio" "$banco_meio $arvore_meio $((1 + script_grande[0] * script_grande[1]))"
  linhas lote 10000 "$meio" "$banco_meio $arvore_meio $((1 + lote_unico))" | tail -n +2
  linhas substitui 10000 "$banco_meio ${arvores[2]} 1000 substitui"

  echo
  echo "Fases (s): nosso início / backup / cópia / banco; ferramentas cp + sync do banco / cp -a + sync / sqlcipher"
  echo "| ponto | nosso | ferramentas |"
  echo "|---|---|---|"
  for ponto in "${pontos[@]}"; do
    read -r d b a l p <<<"$ponto"
    chave="$b $a $((1 + l * p))"
    [[ $d == substitui ]] && chave+=" substitui"
    read -r -a x <<<"${resultado["$variante $chave tavo"]}"
    read -r -a y <<<"${resultado["$variante $chave ferramentas"]}"
    printf '| %d MB, %d arquivos, %d comandos%s | %s / %s / %s / %s | %s / %s / %s |\n' "$b" "$a" "$((1 + l * p))" \
      "${lote_rotulo[$chave]:-}" "${x[4]}" "${x[5]}" "${x[6]}" "${x[7]}" "${y[4]}" "${y[5]}" "${y[6]}"
    resumo+=("$(awk -v n="$(printf '%d MB, %d arquivos, %d comandos%s' "$b" "$a" "$((1 + l * p))" "${lote_rotulo[$chave]:-}")" \
      -v t="${resultado["$variante $chave tavo"]}" -v f="${resultado["$variante $chave ferramentas"]}" \
      -v lim="$limite_kb" -v d="$descricao" 'BEGIN {
        split(t, x, " "); split(f, y, " ")
        printf "| pico de memória, %s | %.1f MB | %.1f MB | %.2f | ≤ 64 MB %s | %s |\n", n, x[3] / 1024, y[3] / 1024, \
          x[3] / y[3], (x[3] <= lim ? "ok" : "FORA"), d
        printf "| atualização / ferramentas, %s | %.2f s | %.2f s | %.2f | — | %s |", n, x[1], y[1], x[1] / y[1], d
      }')")
  done
  unset lote_rotulo
done

imprime_resumo "Resumo (medianas; $cpu_modelo):"
