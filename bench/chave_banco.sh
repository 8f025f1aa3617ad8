#!/usr/bin/env bash
# One key derivation per run, side by side in one run.
#
# Opening a connection to the 200 MB encrypted demo database: the
# sqlcipher shell keyed with the passphrase (the standard tool, one process
# per open), the engine keyed with the passphrase (what every connection
# did), the provider's first connection (it derives the raw key) and its
# later ones (they reuse it).
#
# A long control file: the whole update, the installed program unattended
# on a demo school, with a control file of 3 lines and one of 300 (297 versions
# already installed, then the same 3 pending one-statement scripts); medians
# of ROUNDS rounds, alternating which goes first. Target: the 300-line run
# takes at most 1.2 times the 3-line one. Given BUILD_ANTES, a build of an
# earlier tree, its installed program runs the same rounds beside it.
#
#   bench/chave_banco.sh [BUILD_DIR] [ROUNDS] [BUILD_ANTES]
#
# TAMANHO_MB sets the size of the whole update's demo database (default: the demo
# tool's own, a few megabytes; the backup of a large one takes most of a
# run).
# The bench keys its databases with a password of its own.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$raiz_repo/build}" && pwd)
rodadas=${2:-5}
antes=${3:-}
[[ -n $antes ]] && antes=$(cd "$antes" && pwd)
for f in "$build/bench/abre_conexao_bench" "$build/tools/tavo-banco-demo"; do
  [[ -x $f ]] || { echo "falta $f (cmake --build $build)" >&2; exit 2; }
done
command -v sqlcipher >/dev/null || { echo "falta sqlcipher (scripts/install-deps.sh)" >&2; exit 2; }

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/chave-banco-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
senha=senha-da-bancada
export ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini
printf '[banco]\nsenha = %s\n[unidades]\nC = %s\n' "$senha" "$trabalho/c" >"$ATUALIZATAVO_CONFIG"
mkdir -p "$trabalho/c"

agora() { date +%s.%N; }
desde() { awk -v a="$1" -v b="$(agora)" 'BEGIN {printf "%.3f", b - a}'; }
mediana() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "== Abertura de uma conexão, banco demo de 200 MB (núcleos: $(nproc)) =="
"$build/tools/tavo-banco-demo" "$trabalho/grande.mdb" --tamanho-mb 200 >/dev/null
tempos=()
for _ in $(seq 10); do
  t0=$(agora)
  printf "PRAGMA key = '%s';\nSELECT count(*) FROM sqlite_master;\n" "$senha" |
    sqlcipher "$trabalho/grande.mdb" >/dev/null
  tempos+=("$(desde "$t0")")
done
shell_ms=$(printf '%s\n' "${tempos[@]}" | mediana | awk '{printf "%.1f", $1 * 1000}')
printf 'shell sqlcipher com a senha (mediana de 10)\t%s ms\n' "$shell_ms"
"$build/bench/abre_conexao_bench" "$trabalho/grande.mdb" 20
rm -f "$trabalho/grande.mdb"

# The installed program of a build, in its own folder.
instala() {
  local de=$1 para=$2
  cmake --install "$de" --prefix "$para" >/dev/null
}
instala "$build" "$trabalho/instalado"
[[ -n $antes ]] && instala "$antes" "$trabalho/instalado-antes"
if [[ -n ${TAMANHO_MB:-} ]]; then
  "$build/tools/tavo-banco-demo" "$trabalho/base.mdb" --tamanho-mb "$TAMANHO_MB" >/dev/null
else
  "$build/tools/tavo-banco-demo" "$trabalho/base.mdb" >/dev/null
fi

controle() {
  local linhas=$1
  for n in $(seq $((linhas - 3))); do printf '%d.1\r\n' $((1700 + n)); done
  printf '2005.2\r\n2005.3\r\n2005.4\r\n'
}

# One update: a fresh school from the same demo database, the package of
# `instalado` with a control file of `linhas` lines. Prints the wall time.
atualiza() {
  local instalado=$1 linhas=$2
  local c=$trabalho/c web=$trabalho/c/inetpub/wwwroot/tavo
  rm -rf "$c"
  mkdir -p "$web/bd" "$c/pacote/Arquivos_Atualizados/Tavo"
  cp "$trabalho/base.mdb" "$web/bd/QUEL_DAT.mdb"
  printf 'versão antiga\r\n' >"$web/index.asp"
  cp -a "$instalado/." "$c/pacote/"
  printf 'versão nova\r\n' >"$c/pacote/Arquivos_Atualizados/Tavo/index.asp"
  controle "$linhas" >"$c/pacote/controle_versao.txt"
  for v in 2 3 4; do
    printf 'CREATE TABLE bancada_%d (x INTEGER)\r\nGO\r\n' "$v" >"$c/pacote/2005.$v.txt"
  done
  sync
  local t0
  t0=$(agora)
  if ! DISPLAY='' "$c/pacote/AtualizaTavo" --sem-janela >"$trabalho/saida.txt" 2>&1; then
    echo "a atualização falhou:" >&2
    cat "$trabalho/saida.txt" >&2
    exit 1
  fi
  desde "$t0"
  echo
}

echo
echo "== Atualização inteira, programa instalado, $rodadas rodadas, banco de $(du -m "$trabalho/base.mdb" | cut -f1) MB =="
declare -A t
programas=(depois)
[[ -n $antes ]] && programas=(antes depois)
for r in $(seq "$rodadas"); do
  ordem=(3 300)
  ((r % 2 == 0)) && ordem=(300 3)
  for p in "${programas[@]}"; do
    dir=$trabalho/instalado
    [[ $p == antes ]] && dir=$trabalho/instalado-antes
    for l in "${ordem[@]}"; do t[$p.$l]+="$(atualiza "$dir" "$l") "; done
  done
done
printf '%-8s %12s %14s %8s %8s\n' programa "3 linhas (s)" "300 linhas (s)" razão alvo
for p in "${programas[@]}"; do
  m3=$(tr ' ' '\n' <<<"${t[$p.3]}" | grep . | mediana)
  m300=$(tr ' ' '\n' <<<"${t[$p.300]}" | grep . | mediana)
  printf '%-8s %12.2f %14.2f %8.2f %8s\n' "$p" "$m3" "$m300" "$(awk -v a="$m300" -v b="$m3" 'BEGIN {print a / b}')" "≤ 1.2"
done
