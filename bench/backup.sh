#!/usr/bin/env bash
# The backup archive against zip -3 and pigz -3, side by side in one run: a
# 200 MB demo database is backed up by CompactaArquivo (the compression kit
# loaded from its folder as the program loads it) and compressed by zip -3
# and by pigz -3, several times, interleaved. For each: wall time, CPU time
# (user + system) and size.
#
# Targets: wall time at most 1.3 times pigz -3's; at least 4 times faster
# than zip -3 on 8 cores or more (in proportion on fewer); the archive
# within 1 % of zip -3's size.
#
# The kit flushes its archive to disk before it renames it into place; zip
# and pigz leave their output in the page cache. The database is encrypted,
# so nothing shrinks and the whole file must reach the disk: "pigz -3 +
# sync", pigz followed by a flush of its output, shows what the same
# promise costs pigz. It is printed for comparison, not judged.
#
#   bench/backup.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
#
# BUILD_DIR (default: build) holds bench/compacta_arquivo_bench, the kit
# and tools/tavo-banco-demo. Set TMPDIR to put the work files elsewhere.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz_repo/build}
rodadas=${2:-5}
megabytes=${3:-200}
driver=$build/bench/compacta_arquivo_bench
kit=$build/backup
demo=$build/tools/tavo-banco-demo

for f in "$driver" "$kit/libazip32.so" "$kit/libaunzip32.so"; do
  if [[ ! -e $f ]]; then
    echo "não encontrado: $f (ninja -C $build compacta_arquivo_bench)" >&2
    exit 2
  fi
done
for ferramenta in zip pigz unzip; do
  command -v "$ferramenta" >/dev/null || { echo "falta $ferramenta (scripts/install-deps.sh)" >&2; exit 2; }
done

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/backup-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
banco=$trabalho/QUEL_DAT.mdb

if [[ -x $demo ]]; then
  echo "Criando o banco de demonstração de $megabytes MB ..."
  ATUALIZATAVO_CONFIG=$trabalho/sem-configuracao.ini "$demo" "$banco" --tamanho-mb "$megabytes" >/dev/null
else
  # The real database is an SQLCipher file: every page is encrypted, so its
  # bytes look random to a compressor. Random bytes stand in for it.
  echo "tavo-banco-demo não encontrado em $build/tools: usando $megabytes MB de bytes aleatórios,"
  echo "que se comprimem como as páginas cifradas do banco."
  head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$banco"
fi
nucleos=$(nproc)
echo "Banco: $(stat -c %s "$banco") bytes; $nucleos núcleos."

agora() { date +%s.%N; }


ferramentas=(kit_zip zip3 pigz3 pigz3_sync)
declare -A saida=([kit_zip]=kit.zip [zip3]=zip3.zip [pigz3]=pigz3.gz [pigz3_sync]=pigz3.gz)

# Each run starts with the previous outputs gone and every dirty page written
# out, so that no run pays for another's write-back.
cronometra() {
  rm -f "$trabalho"/kit.zip "$trabalho"/zip3.zip "$trabalho"/pigz3.gz
  sync
  local t0 t1
  t0=$(agora)
  case $1 in
    kit_zip) /usr/bin/time -f '%U %S' -o "$trabalho/cpu" "$driver" "$kit" "$banco" "$trabalho/kit.zip" ;;
    zip3) /usr/bin/time -f '%U %S' -o "$trabalho/cpu" zip -3 -q -j "$trabalho/zip3.zip" "$banco" ;;
    pigz3) /usr/bin/time -f '%U %S' -o "$trabalho/cpu" sh -c 'pigz -3 -c "$1" >"$2"' sh "$banco" "$trabalho/pigz3.gz" ;;
    pigz3_sync)
      /usr/bin/time -f '%U %S' -o "$trabalho/cpu" sh -c 'pigz -3 -c "$1" >"$2" && sync "$2"' sh \
        "$banco" "$trabalho/pigz3.gz"
      ;;
  esac
  t1=$(agora)
  local cpu
  cpu=$(awk '{printf "%.3f", $1 + $2}' "$trabalho/cpu")
  local tamanho
  tamanho=$(stat -c %s "$trabalho/${saida[$1]}")
  awk -v a="$t0" -v b="$t1" -v c="$cpu" -v s="$tamanho" 'BEGIN {printf "%.3f %s %s\n", b - a, c, s}'
}

echo "Sem privilégios não se pode esvaziar o cache de páginas: o banco fica no"
echo "cache para as três ferramentas. Cada uma roda uma vez para aquecer, depois"
echo "$rodadas vezes alternadas; vale a mediana de cada uma."

for f in "${ferramentas[@]}"; do cronometra "$f" >/dev/null; done
cronometra kit_zip >/dev/null
if ! unzip -tqq "$trabalho/kit.zip"; then
  echo "unzip -t recusou o arquivo do kit" >&2
  exit 1
fi
if ! cmp -s <(unzip -p "$trabalho/kit.zip" QUEL_DAT.mdb) "$banco"; then
  echo "o arquivo do kit não devolve os bytes do banco" >&2
  exit 1
fi

declare -A paredes cpus tamanhos
printf '\n%-8s %-14s %10s %10s %14s\n' rodada ferramenta "parede s" "CPU s" bytes
for ((i = 1; i <= rodadas; i++)); do
  for f in "${ferramentas[@]}"; do
    read -r parede cpu tamanho < <(cronometra "$f")
    paredes[$f]+="$parede "
    cpus[$f]+="$cpu "
    tamanhos[$f]=$tamanho
    printf '%-8s %-14s %10s %10s %14s\n' "$i" "$f" "$parede" "$cpu" "$tamanho"
  done
done

mediana() { printf '%s\n' $1 | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo
printf '%-28s %10s %10s %14s\n' "mediana" "parede s" "CPU s" bytes
declare -A nomes=([kit_zip]="CompactaArquivo (nível 3)" [zip3]="zip -3" [pigz3]="pigz -3"
  [pigz3_sync]="pigz -3 + sync")
declare -A mp
for f in "${ferramentas[@]}"; do
  mp[$f]=$(mediana "${paredes[$f]}")
  printf '%-28s %10s %10s %14s\n' "${nomes[$f]}" "${mp[$f]}" "$(mediana "${cpus[$f]}")" "${tamanhos[$f]}"
done

awk -v k="${mp[kit_zip]}" -v z="${mp[zip3]}" -v p="${mp[pigz3]}" -v ps="${mp[pigz3_sync]}" \
  -v sk="${tamanhos[kit_zip]}" -v sz="${tamanhos[zip3]}" -v n="$nucleos" 'BEGIN {
  rp = k / p
  vz = z / k
  meta = 4 * (n < 8 ? n : 8) / 8
  rt = sk / sz
  printf "\nparede / pigz -3:      %.2f  (meta: até 1.30)    %s\n", rp, (rp <= 1.3 ? "ok" : "fora da meta")
  printf "ganho sobre zip -3:    %.2f  (meta: pelo menos %.2f) %s\n", vz, meta, (vz >= meta ? "ok" : "fora da meta")
  printf "tamanho / zip -3:      %.4f (meta: até 1.0100) %s\n", rt, (rt <= 1.01 ? "ok" : "fora da meta")
  printf "parede / pigz -3 + sync: %.2f (para comparação)\n", k / ps
}'
