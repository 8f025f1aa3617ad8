#!/usr/bin/env bash
# The backup archive against the standard tools, side by side in one run.
# CompactaArquivo (the compression kit loaded from its folder as the
# program loads it, archive flushed, placed and read back) backs up:
#
#   - a 200 MB encrypted demo database (every page looks random, nothing
#     shrinks), against cp + sync of the file (the least any backup must
#     do), pigz -3, and pigz -3 + sync;
#   - two kinds of data that do compress, each against pigz -3 and zip -3:
#     a 100 MB demo database kept without a password (what the backup holds
#     at a school that set none: SQLite pages of names, figures and free
#     space), and 100 MiB of generated Portuguese prose (the same bytes
#     every run), on which deflate's match search is what counts.
#
# The backup phase of a run, on the same encrypted database: held by its
# holder process, archived, and the holder's integrity check waited for
# ("retido + verificação"), against cp + sync; the same phase as the run
# now makes it, up to the start of the copy of the web files, where the
# check begins ("até a cópia": the process's wall less the part of
# the check that was still running when the copy started, which the copy
# hides, shown beside it); and the same database in
# WAL mode with about 20 MB of commits still in its -wal, held (the -wal
# copied into the main file first) and archived, with and without the
# check, against cp + sync of the database's files. Each WAL round starts
# from the same files, copied into place before the clock starts.
#
# Each on all the machine's cores and pinned to two (taskset -c 0,1, pigz
# with -p 2). Every tool runs once to warm up (the kit's archives checked
# with unzip -t and against the source's bytes), then ROUNDS rounds, the
# first of them changing every round; the medians count. Each run starts
# with the previous outputs gone and every dirty page written out.
#
# Targets: encrypted database: wall at most 1.3 times cp + sync's and at
# most 1.5 s of processor time, on all cores and on two; the backup phase
# up to the copy, its check going on beside the copy, at most 1.3 times
# cp + sync's (the phase up to the check's verdict is shown beside it, for
# comparison); WAL: held and archived at
# most 2 times cp + sync of its files; data that
# compress (both kinds): wall at most 0.5 times pigz -3's on all cores,
# archive at most 1.03 times zip -3's.
#
#   bench/backup.sh [BUILD_DIR [ROUNDS [MEGABYTES]]] [--nucleos todos|2|ambos] [--rodadas N]
#                   [--megabytes N]
#
# BUILD_DIR (default: build) is configured with RelWithDebInfo when new;
# the driver, the kit and the demo tool are built there. --megabytes sets
# the database's size (default 200). Set TMPDIR to put the ~1 GB of work
# files elsewhere.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
megabytes=200
opcoes=()
while (($#)); do
  case $1 in
    --megabytes) megabytes=${2:?--megabytes pede um número} && shift 2 ;;
    --megabytes=*) megabytes=${1#*=} && shift ;;
    *) opcoes+=("$1") && shift ;;
  esac
done
inicia_bancada ambos "${opcoes[@]+"${opcoes[@]}"}"
# The older positional form: BUILD_DIR ROUNDS MEGABYTES.
megabytes=${argumentos[2]:-$megabytes}
driver=$build/bench/compacta_arquivo_bench
retido=$build/bench/backup_retido_bench
kit=$build/backup

exige_ferramentas cmake ninja zip unzip pigz taskset cmp sqlcipher /usr/bin/time
prepara_build "$build" compacta_arquivo_bench backup_retido_bench azip32 aunzip32 tavo-banco-demo

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/backup-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
mkdir -p "$trabalho/cifrado" "$trabalho/aberto" "$trabalho/texto"
banco=$trabalho/cifrado/QUEL_DAT.mdb
aberto=$trabalho/aberto/QUEL_DAT.mdb
texto=$trabalho/texto/relatorios.txt

echo "Criando o banco de demonstração de $megabytes MB, um de 100 MB sem senha e 100 MiB de texto ..."
printf '[banco]\nsenha = senha-da-bancada\n' >"$trabalho/atualizatavo.ini"
ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini "$build/tools/tavo-banco-demo" "$banco" \
  --tamanho-mb "$megabytes" >/dev/null
printf '[banco]\nsenha =\n' >"$trabalho/sem-senha.ini"
ATUALIZATAVO_CONFIG=$trabalho/sem-senha.ini "$build/tools/tavo-banco-demo" "$aberto" \
  --tamanho-mb 100 >/dev/null
if [[ $(head -c 15 "$aberto") != "SQLite format 3" ]]; then
  echo "o banco sem senha saiu cifrado: $aberto" >&2
  exit 1
fi
"$driver" gera-texto "$texto" 100
# The WAL database: the encrypted one in WAL mode, commits left in its -wal.
mkdir -p "$trabalho/wal" "$trabalho/wal_vivo"
cp "$banco" "$trabalho/wal/QUEL_DAT.mdb"
ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini "$retido" prepara-wal "$trabalho/wal/QUEL_DAT.mdb" 20
banco_wal=$trabalho/wal_vivo/QUEL_DAT.mdb
echo "Banco: $(stat -c %s "$banco") bytes; sem senha: $(stat -c %s "$aberto") bytes;" \
  "texto: $(stat -c %s "$texto") bytes; $(nproc) núcleos."

saida=$trabalho/saida
# Runs one tool on one source, output in $saida; prints the wall time, the
# processor time and the output's size.
#   mede FERRAMENTA ORIGEM
mede() {
  rm -rf "$saida"
  mkdir -p "$saida"
  if [[ $2 == "$banco_wal" ]]; then
    rm -f "$banco_wal"*
    cp "$trabalho/wal/QUEL_DAT.mdb"* "$trabalho/wal_vivo/"
  fi
  sync
  local r origem=$2
  # shellcheck disable=SC2016
  case $1 in
    kit) r=$(cronometra_comando "${fixa[@]}" "$driver" "$kit" "$origem" "$saida/a.zip") ;;
    cp_sync) r=$(cronometra_comando "${fixa[@]}" sh -c 'cp "$1" "$2" && sync "$2"' sh "$origem" "$saida/a") ;;
    pigz3) r=$(cronometra_comando "${fixa[@]}" sh -c 'pigz -3 -p "$1" -c "$2" >"$3"' sh "$nucleos" "$origem" "$saida/a.gz") ;;
    pigz3_sync)
      r=$(cronometra_comando "${fixa[@]}" sh -c 'pigz -3 -p "$1" -c "$2" >"$3" && sync "$3"' sh \
        "$nucleos" "$origem" "$saida/a.gz")
      ;;
    zip3) r=$(cronometra_comando "${fixa[@]}" zip -3 -q -j "$saida/a.zip" "$origem") ;;
    verificado | retido)
      r=$(ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini cronometra_comando "${fixa[@]}" "$retido" \
        "$1" "$kit" "$origem" "$saida/a.zip")
      ;;
    adiante)
      # The wall up to the start of the copy; the check's part after it
      # goes to a file of its own, one line per round of this variant.
      r=$(ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini saida_comando=$trabalho/adiante.txt \
        cronometra_comando "${fixa[@]}" "$retido" adiante "$kit" "$origem" "$saida/a.zip")
      local oculto
      oculto=$(awk '$1 == "oculto" {print $2}' "$trabalho/adiante.txt")
      echo "$oculto" >>"$trabalho/oculto-$variante.txt"
      r=$(awk -v w="${r% *}" -v c="${r#* }" -v o="$oculto" 'BEGIN {printf "%.3f %s\n", w - o, c}')
      ;;
    cp_sync_arquivos)
      r=$(cronometra_comando "${fixa[@]}" sh -c 'cp "$1"* "$2" && sync "$2"/*' sh "$origem" "$saida/")
      ;;
  esac
  echo "$r $(find "$saida" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')"
}

# The WAL archive: it opens clean and holds the rows left in the -wal.
confere_wal() {
  mede verificado "$banco_wal" >/dev/null
  rm -rf "$trabalho/wal_aberto"
  unzip -q "$saida/a.zip" -d "$trabalho/wal_aberto"
  local r
  r=$(printf "PRAGMA key = 'senha-da-bancada';\nSELECT count(*) FROM bancada_wal;\nPRAGMA quick_check;\n" |
    sqlcipher -batch "$trabalho/wal_aberto/QUEL_DAT.mdb" | tr '\n' ' ')
  if [[ $r != "ok 2000 ok " && $r != "2000 ok " ]]; then
    echo "o arquivo do banco WAL não tem as linhas do -wal ou não abre limpo: $r" >&2
    exit 1
  fi
}

confere_kit() {
  if [[ $1 == "$banco_wal" ]]; then
    confere_wal
    return
  fi
  mede kit "$1" >/dev/null
  if ! unzip -tqq "$saida/a.zip"; then
    echo "unzip -t recusou o arquivo do kit ($1)" >&2
    exit 1
  fi
  if ! cmp -s <(unzip -p "$saida/a.zip") "$1"; then
    echo "o arquivo do kit não devolve os bytes de $1" >&2
    exit 1
  fi
}

declare -A nome=([kit]="CompactaArquivo" [cp_sync]="cp + sync" [pigz3]="pigz -3" [pigz3_sync]="pigz -3 + sync"
  [zip3]="zip -3" [retido]="retido + arquivo" [verificado]="retido + verificação"
  [cp_sync_arquivos]="cp + sync (arquivos)" [adiante]="até a cópia (verificação ao lado)")
declare -A paredes cpus tamanhos

# Runs the tools on one source: the warm-up, then the rounds; keeps the
# medians in paredes, cpus and tamanhos under "CONJUNTO:FERRAMENTA".
#   compara CONJUNTO ORIGEM FERRAMENTA...
compara() {
  local conjunto=$1 origem=$2
  shift 2
  local ferramentas=("$@") n=$# f i j r parede cpu tamanho
  declare -A p=() c=()
  confere_kit "$origem"
  for f in "${ferramentas[@]}"; do mede "$f" "$origem" >/dev/null; done
  printf '\n%s (%s)\n%-8s %-18s %10s %10s %14s\n' "$conjunto" "$descricao" rodada ferramenta \
    "parede s" "CPU s" bytes
  for ((i = 0; i < rodadas; i++)); do
    for ((j = 0; j < n; j++)); do
      f=${ferramentas[$(((i + j) % n))]}
      r=$(mede "$f" "$origem")
      read -r parede cpu tamanho <<<"$r"
      p[$f]+="$parede " c[$f]+="$cpu "
      tamanhos[$conjunto:$f]=$tamanho
      printf '%-8s %-18s %10s %10s %14s\n' "$((i + 1))" "${nome[$f]}" "$parede" "$cpu" "$tamanho"
    done
  done
  printf '%-27s %10s %10s %14s %10s\n' "mediana" "parede s" "CPU s" bytes "CPU/parede"
  for f in "${ferramentas[@]}"; do
    # shellcheck disable=SC2086
    paredes[$conjunto:$f]=$(mediana ${p[$f]})
    # shellcheck disable=SC2086
    cpus[$conjunto:$f]=$(mediana ${c[$f]})
    awk -v n="${nome[$f]}" -v w="${paredes[$conjunto:$f]}" -v u="${cpus[$conjunto:$f]}" \
      -v b="${tamanhos[$conjunto:$f]}" 'BEGIN {printf "%-27s %10.3f %10.3f %14d %10.1f\n", n, w, u, b, u / w}'
  done
}

# One row of the summary: what, ours, the reference, the ratio, the
# target and whether it holds, the cores.
#   linha O_QUE NOSSO REFERENCIA s|bytes META CONDICAO
# CONDICAO is an awk test of a (ours) and b (the reference); empty for a
# row shown for comparison only.
linha() {
  awk -v m="$1" -v a="$2" -v b="$3" -v un="$4" -v meta="$5" -v n="$descricao" "BEGIN {
    ok = (${6:-1})
    r = (b > 0 ? a / b : 0)
    f = (un == \"s\" ? \"%.3f s\" : \"%d bytes\")
    printf \"| %s | \" f \" | \" f \" | %.3f | %s %s | %s |\\n\", m, a, b, r, meta, (\"$6\" == \"\" ? \"\" : ok ? \"ok\" : \"FORA\"), n
  }"
}

resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante" "pigz -p 2"
  compara cifrado "$banco" kit cp_sync pigz3 pigz3_sync
  compara aberto "$aberto" kit pigz3 zip3
  compara texto "$texto" kit pigz3 zip3
  compara fase "$banco" verificado retido adiante cp_sync
  compara wal "$banco_wal" retido verificado cp_sync_arquivos

  kw=${paredes[cifrado:kit]} ku=${cpus[cifrado:kit]}
  cw=${paredes[cifrado:cp_sync]} cu=${cpus[cifrado:cp_sync]}
  resumo+=("$(linha "banco cifrado: parede / cp + sync" "$kw" "$cw" s "≤ 1.30" "a <= 1.3 * b")")
  resumo+=("$(linha "banco cifrado: CPU (contra a de cp + sync)" "$ku" "$cu" s "≤ 1.5 s" "a <= 1.5")")
  resumo+=("$(linha "banco cifrado: parede / pigz -3 + sync" "$kw" "${paredes[cifrado:pigz3_sync]}" s \
    "(comparação)" "")")
  cw=${paredes[fase:cp_sync]}
  # Up to the check's verdict, which the run now awaits only after the copy
  # of the web files: the copy hides it, so the phase's target is the row
  # "até a cópia" below.
  resumo+=("$(linha "fase de backup até o veredito da verificação / cp + sync" \
    "${paredes[fase:verificado]}" "$cw" s "(comparação)" "")")
  resumo+=("$(linha "retido + arquivo, sem verificação / cp + sync" "${paredes[fase:retido]}" "$cw" s \
    "(comparação)" "")")
  resumo+=("$(linha "fase de backup até a cópia, verificação ao lado / cp + sync" \
    "${paredes[fase:adiante]}" "$cw" s "≤ 1.30" "a <= 1.3 * b")")
  # shellcheck disable=SC2046
  resumo+=("$(linha "verificação escondida pela cópia (s) / cp + sync" \
    "$(mediana $(cat "$trabalho/oculto-$variante.txt"))" "$cw" s "(comparação)" "")")
  ww=${paredes[wal:cp_sync_arquivos]}
  resumo+=("$(linha "WAL: retido + arquivo / cp + sync dos arquivos" "${paredes[wal:retido]}" "$ww" s \
    "≤ 2.00" "a <= 2 * b")")
  resumo+=("$(linha "WAL: até o veredito da verificação / cp + sync dos arquivos" \
    "${paredes[wal:verificado]}" "$ww" s "(comparação)" "")")
  for conjunto in aberto texto; do
    case $conjunto in
      aberto) rotulo="banco sem senha" ;;
      texto) rotulo="texto" ;;
    esac
    kw=${paredes[$conjunto:kit]} pw=${paredes[$conjunto:pigz3]}
    ts=${tamanhos[$conjunto:kit]} zs=${tamanhos[$conjunto:zip3]}
    if [[ $variante == todos ]]; then
      resumo+=("$(linha "$rotulo: parede / pigz -3" "$kw" "$pw" s "≤ 0.50" "a <= 0.5 * b")")
    else
      resumo+=("$(linha "$rotulo: parede / pigz -3 -p 2" "$kw" "$pw" s "(comparação)" "")")
    fi
    resumo+=("$(linha "$rotulo: tamanho / zip -3" "$ts" "$zs" bytes "≤ 1.03" "a <= 1.03 * b")")
  done
done

imprime_resumo "Resumo (medianas):"
