#!/usr/bin/env bash
# Keeping the web files that the copy replaces, side by side with the copy
# alone, in one run: a package of 20,000 files (1 GiB) is copied over a web
# root that already holds every one of them, so that the copy replaces them
# all. Measured per round:
#   - the copy alone (CopiaPasta);
#   - the same copy after the replaced files were kept (their list and a
#     hard link each in the backup folder), the zip of the kept files being
#     written meanwhile: time until the copy has ended, then how long the
#     zip went on after it;
#   - the standard tools for the same two jobs: `cp -al` of the web root
#     into the backup folder (the links) and `zip -0 -qr` of it (the zip).
# Target: keeping adds at most 10 % to the copy (kept + copy against copy).
#
#   bench/guarda_web.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# Needs 4 GiB under TMPDIR. ARQUIVOS and BYTES change the tree (for a quick
# try of the script itself).
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada ambos "$@"
gerador=$build/bench/copia_pasta_bench
driver=$build/bench/guarda_web_bench
arquivos=${ARQUIVOS:-20000}
bytes=${BYTES:-$((1024 * 1024 * 1024))}

exige_ferramentas cmake ninja taskset zip
prepara_build "$build" copia_pasta_bench guarda_web_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/guarda-web-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
origem=$trabalho/c/pacote/Arquivos_Atualizados
mkdir -p "$origem"
echo "Gerando a árvore em $trabalho ..."
"$gerador" gera "$origem" "$arquivos" "$bytes"
# The installed version of every file: the same tree, in place under the
# web root's lower-case folder names, made once and copied for each run.
instalada=$trabalho/instalada
mkdir -p "$instalada"
mkdir -p "$trabalho/c/inetpub/wwwroot"
"$gerador" copia "$trabalho/c"
mv "$trabalho/c/inetpub/wwwroot" "$instalada/wwwroot"

prepara() {
  rm -rf "$trabalho/c/inetpub" "$trabalho/ref"
  mkdir -p "$trabalho/c/inetpub" "$trabalho/ref"
  cp -a "$instalada/wwwroot" "$trabalho/c/inetpub/"
  mkdir -p "$trabalho/c/inetpub/wwwroot/tavo/bkp_atualizacao"
  sync
}

resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante"
  echo "Cada rodada parte da raiz web instalada, com as páginas sujas já gravadas;"
  echo "$rodadas rodadas, a ordem trocando a cada uma; vale a mediana."
  so=()
  gc=()
  gz=()
  tot=()
  links=()
  zips=()
  for ((i = 0; i <= rodadas; i++)); do
    for ordem in a b; do
      if [[ $ordem == a && $((i % 2)) == 1 || $ordem == b && $((i % 2)) == 0 ]]; then
        prepara
        read -r _ g _ c _ z < <("${fixa[@]}" "$driver" guarda-e-copia "$trabalho/c")
        ((i == 0)) || {
          gc+=("$(awk -v g="$g" -v c="$c" 'BEGIN {print g + c}')")
          gz+=("$z")
          tot+=("$(awk -v g="$g" -v c="$c" -v z="$z" 'BEGIN {print g + c + z}')")
        }
      else
        prepara
        read -r _ _ _ c _ _ < <("${fixa[@]}" "$driver" copia "$trabalho/c")
        ((i == 0)) || so+=("$c")
      fi
    done
    prepara
    t0=$(agora)
    "${fixa[@]}" cp -al "$trabalho/c/inetpub/wwwroot" "$trabalho/ref/links"
    t1=$(agora)
    (cd "$trabalho/ref/links" && "${fixa[@]}" zip -0 -qr "$trabalho/ref/web.zip" .)
    t2=$(agora)
    if ((i > 0)); then
      links+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
      zips+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}')")
      printf 'rodada %d: cópia %.3f s  guardar+cópia %s s (zip depois %s s)  cp -al %s s  zip -0 %s s\n' \
        "$i" "${so[-1]}" "${gc[-1]}" "${gz[-1]}" "${links[-1]}" "${zips[-1]}"
    fi
  done
  ms=$(mediana "${so[@]}")
  mg=$(mediana "${gc[@]}")
  mt=$(mediana "${tot[@]}")
  ml=$(mediana "${links[@]}")
  mzip=$(mediana "${zips[@]}")
  resumo+=("$(awk -v g="$mg" -v s="$ms" -v n="$descricao" 'BEGIN {
    r = g / s
    printf "| guardar + cópia / cópia só | %.3f s | %.3f s | %.2f | ≤ 1.10 %s | %s |", g, s, r, (r <= 1.10 ? "ok" : "FORA"), n }')")
  resumo+=("$(awk -v t="$mt" -v s="$ms" -v n="$descricao" 'BEGIN {
    r = t / s
    printf "| guardar + cópia + fim do zip / cópia só | %.3f s | %.3f s | %.2f | (informativo) | %s |", t, s, r, n }')")
  resumo+=("$(awk -v a="$ml" -v b="$mzip" -v n="$descricao" 'BEGIN {
    printf "| referência: cp -al / zip -0 -qr da raiz web | %.3f s | %.3f s | — | (informativo) | %s |", a, b, n }')")
done

imprime_resumo "Resumo (medianas):"
