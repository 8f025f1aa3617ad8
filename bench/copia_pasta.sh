#!/usr/bin/env bash
# The web-file tree copy against cp -a followed by sync, side by side in
# one run. The update's copy is durable when it returns (every file and
# folder on disk), so the standard tool is given its sync too. Two trees:
# 20,000 files (1 GiB in all) and 100,000 files (2 GiB), a few hundred to
# a few thousand folders; each is copied into a fresh target by each tool,
# several times, interleaved. Targets: at most 0.70 times cp -a + sync on
# all cores, at most 1.20 times pinned to two (taskset -c 0,1); --nucleos
# runs one of them only.
#
#   bench/copia_pasta.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# BUILD_DIR (default: build) is configured with RelWithDebInfo when new and
# the driver is built there. Set TMPDIR to put the 9 GiB of work files
# somewhere else. Copies are bound by the disk: on a machine shared with
# other work, read the medians, not a single round.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada ambos "$@"
driver=$build/bench/copia_pasta_bench

exige_ferramentas cmake ninja taskset md5sum lscpu
prepara_build "$build" copia_pasta_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/copia-pasta-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT

echo "Processador: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) núcleos"
echo "A máquina pode estar sendo usada por outros trabalhos: valem as medianas."

# Each run starts from an empty target, with the previous run's target
# removed and every dirty page written out before the clock starts, so
# that no run pays for another's write-back.
prepara() {
  rm -rf "$trabalho/c/inetpub" "$trabalho/cp"
  mkdir -p "$trabalho/c/inetpub/wwwroot" "$trabalho/cp"
  sync
}

copia_tavo() { "${fixa[@]}" "$driver" copia "$trabalho/c"; }
copia_cp() {
  "${fixa[@]}" cp -a "$origem/." "$trabalho/cp/"
  sync
}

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
for tamanho in "20000 $((1024 * 1024 * 1024))" "100000 $((2 * 1024 * 1024 * 1024))"; do
  read -r arquivos bytes <<<"$tamanho"
  rm -rf "$trabalho/c"
  origem=$trabalho/c/pacote/Arquivos_Atualizados
  mkdir -p "$origem"
  echo
  echo "Gerando a árvore em $trabalho ..."
  "$driver" gera "$origem" "$arquivos" "$bytes"

  for variante in "${variantes[@]}"; do
    inicia_variante "$variante"
    if [[ $variante == 2 ]]; then meta=1.20; else meta=0.70; fi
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
      printf 'rodada %d: CopiaPasta %.3f s   cp -a + sync %.3f s\n' "$i" "$t" "$c"
    done

    mt=$(mediana "${tempos_tavo[@]}")
    mc=$(mediana "${tempos_cp[@]}")
    linha=$(awk -v t="$mt" -v c="$mc" -v n="$descricao" -v a="$arquivos" -v m="$meta" 'BEGIN {
      r = t / c
      printf "| cópia durável de %d arquivos / cp -a + sync | %.3f s | %.3f s | %.2f | ≤ %.2f %s | %s |", a, t, c, r, m, (r <= m ? "ok" : "FORA"), n
    }')
    echo
    echo "$linha"
    resumo+=("$linha")
  done
done

imprime_resumo "Resumo (medianas; $(lscpu | sed -n 's/^Model name: *//p' | head -1)):"
