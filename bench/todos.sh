#!/usr/bin/env bash
# Runs every benchmark, one after another, with their own defaults, and
# ends with all their summary tables together. The options (--nucleos,
# --rodadas) and the build folder go to each benchmark.
#
#   bench/todos.sh [BUILD_DIR] [--nucleos todos|2|ambos] [--rodadas N]
#
# Each benchmark's whole output stays in $TMPDIR/bancada-NAME.log.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
resumos=()
falhas=0
for b in atualizacao escala ensaio backup copia_pasta script_versao; do
  log=${TMPDIR:-/tmp}/bancada-$b.log
  echo "=== bench/$b.sh ($(date +%T)) ==="
  if "$raiz_repo/bench/$b.sh" "$@" 2>&1 | tee "$log"; then
    resumos+=("bench/$b.sh:" "$(sed -n '/^Resumo/,$p' "$log" | sed 1d)" "")
  else
    resumos+=("bench/$b.sh: falhou (veja $log)" "")
    falhas=1
  fi
done

echo
echo "=== Resumo de todos ($(date +%T)) ==="
printf '%s\n' "${resumos[@]}"
exit "$falhas"
