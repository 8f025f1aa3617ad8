#!/usr/bin/env bash
# Checks every C and C++ file that git tracks against .clang-format and
# names each one that differs; exits non-zero when any does.
#   scripts/formato.sh             check only, changes nothing
#   scripts/formato.sh --corrigir  rewrites the files that differ (also --fix)
# CLANG_FORMAT names another clang-format; Debian's is the one the style
# was set with, and other versions may lay some lines out differently.
set -euo pipefail
cd "$(dirname "$0")/.."

corrigir=0
case "${1:-}" in
  "") ;;
  --corrigir | --fix) corrigir=1 ;;
  *)
    echo "uso: $0 [--corrigir]" >&2
    exit 2
    ;;
esac

formatador=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatador" >/dev/null; then
  echo "$formatador não encontrado: scripts/install-deps.sh o instala" >&2
  exit 2
fi

mapfile -d '' arquivos < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ ${#arquivos[@]} -eq 0 ]; then exit 0; fi

if [ "$corrigir" -eq 1 ]; then
  "$formatador" -i --style=file "${arquivos[@]}"
  exit 0
fi

# One run over every file; each difference is reported as
# "file:line:column: error: ...", and each file is named once.
if "$formatador" --dry-run --Werror --style=file "${arquivos[@]}" 2>/dev/null; then exit 0; fi
"$formatador" --dry-run --Werror --style=file "${arquivos[@]}" 2>&1 |
  sed -n 's/^\([^ :][^:]*\):[0-9]*:[0-9]*: error:.*/fora do formato: \1/p' | sort -u >&2
echo "scripts/formato.sh --corrigir os reescreve" >&2
exit 1
