#!/usr/bin/env bash
# The web-file tree copy against cp -a, side by side in one run: a tree of
# 20,000 files (1 GiB in all, a few hundred folders) is copied into a fresh
# target by each, several times, interleaved. Target: the tree copy takes
# at most 1.5 times as long as cp -a; on all cores and pinned to two
# (taskset -c 0,1), or only one of them with --nucleos.
#
#   bench/copia_pasta.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# BUILD_DIR (default: build) is configured with RelWithDebInfo when new and
# the driver is built there. Set TMPDIR to put the 3 GiB of work files
# somewhere else.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada ambos "$@"
driver=$build/bench/copia_pasta_bench
arquivos=20000
bytes=$((1024 * 1024 * 1024))

exige_ferramentas cmake ninja taskset md5sum
prepara_build "$build" copia_pasta_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/copia-pasta-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
origem=$trabalho/c/pacote/Arquivos_Atualizados
mkdir -p "$origem"

echo "Gerando a árvore em $trabalho ..."
"$driver" gera "$origem" "$arquivos" "$bytes"

# Each run starts from an empty target, with the previous run's target
# removed and every dirty page written out before the clock starts, so
# that no run pays for another's write-back.
prepara() {
  rm -rf "$trabalho/c/inetpub" "$trabalho/cp"
  mkdir -p "$trabalho/c/inetpub/wwwroot" "$trabalho/cp"
  sync
}

copia_tavo() { "${fixa[@]}" "$driver" copia "$trabalho/c"; }
copia_cp() { "${fixa[@]}" cp -a "$origem/." "$trabalho/cp/"; }

cronometra() {
  prepara
  local t0 t1
  t0=$(agora)
  "$1"
  t1=$(agora)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f\n", b - a}'
}

# Same files, same contents; target folder names are lower case.
assinaturas() { (cd "$1" && find . -type f -exec md5sum {} + | tr '[:upper:]' '[:lower:]' | sort); }
confere() {
  if ! cmp -s <(assinaturas "$origem") <(assinaturas "$trabalho/c/inetpub/wwwroot"); then
    echo "a cópia não confere com a origem" >&2
    exit 1
  fi
}

resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante"
  echo "Sem privilégios não se pode esvaziar o cache de páginas: a origem fica"
  echo "no cache para as duas ferramentas. Cada uma roda uma vez para aquecer,"
  echo "depois $rodadas rodadas, cada uma com as duas, a primeira trocando a cada rodada;"
  echo "vale a mediana de cada uma."

  cronometra copia_tavo >/dev/null
  confere
  cronometra copia_cp >/dev/null

  tempos_tavo=()
  tempos_cp=()
  for ((i = 1; i <= rodadas; i++)); do
    # The tool that goes first changes every round.
    if ((i % 2)); then
      t=$(cronometra copia_tavo)
      c=$(cronometra copia_cp)
    else
      c=$(cronometra copia_cp)
      t=$(cronometra copia_tavo)
    fi
    tempos_tavo+=("$t")
    tempos_cp+=("$c")
    printf 'rodada %d: CopiaPasta %.3f s   cp -a %.3f s\n' "$i" "$t" "$c"
  done

  mt=$(mediana "${tempos_tavo[@]}")
  mc=$(mediana "${tempos_cp[@]}")
  linha=$(awk -v t="$mt" -v c="$mc" -v n="$descricao" 'BEGIN {
    r = t / c
    printf "| cópia da árvore / cp -a | %.3f s | %.3f s | %.2f | ≤ 1.50 %s | %s |", t, c, r, (r <= 1.5 ? "ok" : "FORA"), n
  }')
  echo
  echo "$linha"
  resumo+=("$linha")
done

imprime_resumo "Resumo (medianas):"
