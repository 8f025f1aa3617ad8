#!/usr/bin/env bash
# What holding the database still costs the backup, side by side in one
# run, on a 200 MB demo database: the kit alone with nothing holding the
# file ("solto", inconsistent when someone writes), the program's way (a
# process of its own holds a read transaction while the kit archives the
# file: "retido"), a snapshot written by the engine's online backup and then
# archived ("instantâneo"), and cp + sync of the file. Medians of ROUNDS
# rounds, the order turning each round. Wall and CPU (user + system, the
# holder included).
#
# Target: the held backup within 1.10 times the kit alone.
#
#   bench/backup_retido.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz_repo/build}
rodadas=${2:-5}
megabytes=${3:-200}
driver=$build/bench/backup_retido_bench
kit=$build/backup
demo=$build/tools/tavo-banco-demo

for f in "$driver" "$kit/libazip32.so" "$demo"; do
  [[ -e $f ]] || { echo "não encontrado: $f (ninja -C $build backup_retido_bench)" >&2; exit 2; }
done

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/backup-retido-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
export ATUALIZATAVO_CONFIG=$trabalho/sem-configuracao.ini
: >"$ATUALIZATAVO_CONFIG"  # an empty file: every default
banco=$trabalho/QUEL_DAT.mdb
echo "Criando o banco de demonstração de $megabytes MB ..."
"$demo" "$banco" --tamanho-mb "$megabytes" >/dev/null
nucleos=$(nproc)
echo "Banco: $(stat -c %s "$banco") bytes; $nucleos núcleos."

agora() { date +%s.%N; }
cronometra() {
  rm -rf "$trabalho"/saida.zip "$trabalho"/copia.mdb "$trabalho"/instantaneo
  sync
  local t0 t1
  t0=$(agora)
  case $1 in
    cp_sync) /usr/bin/time -f '%U %S' -o "$trabalho/cpu" \
      sh -c 'cp "$1" "$2" && sync "$2"' sh "$banco" "$trabalho/copia.mdb" ;;
    *) /usr/bin/time -f '%U %S' -o "$trabalho/cpu" "$driver" "$1" "$kit" "$banco" "$trabalho/saida.zip" ;;
  esac
  t1=$(agora)
  awk -v a="$t0" -v b="$t1" '{printf "%.3f %.3f\n", b - a, $1 + $2}' "$trabalho/cpu"
}

modos=(solto retido instantaneo cp_sync)
for m in "${modos[@]}"; do cronometra "$m" >/dev/null; done
cronometra retido >/dev/null
cmp -s <(unzip -p "$trabalho/saida.zip" QUEL_DAT.mdb) "$banco" ||
  { echo "o arquivo retido não devolve os bytes do banco" >&2; exit 1; }

declare -A paredes cpus
printf '\n%-8s %-12s %10s %10s\n' rodada modo "parede s" "CPU s"
for ((i = 1; i <= rodadas; i++)); do
  ordem=("${modos[@]:i%4}" "${modos[@]:0:i%4}")
  for m in "${ordem[@]}"; do
    read -r parede cpu < <(cronometra "$m")
    paredes[$m]+="$parede "
    cpus[$m]+="$cpu "
    printf '%-8s %-12s %10s %10s\n' "$i" "$m" "$parede" "$cpu"
  done
done

mediana() { printf '%s\n' $1 | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A mp
echo
printf '%-34s %10s %10s\n' mediana "parede s" "CPU s"
declare -A nomes=([solto]="kit sozinho (sem reter)" [retido]="retido por outro processo"
  [instantaneo]="instantâneo do motor + kit" [cp_sync]="cp + sync")
for m in "${modos[@]}"; do
  mp[$m]=$(mediana "${paredes[$m]}")
  printf '%-34s %10s %10s\n' "${nomes[$m]}" "${mp[$m]}" "$(mediana "${cpus[$m]}")"
done
awk -v r="${mp[retido]}" -v s="${mp[solto]}" -v i="${mp[instantaneo]}" -v c="${mp[cp_sync]}" 'BEGIN {
  printf "\nretido / sozinho:      %.2f  (meta: até 1.10) %s\n", r / s, (r / s <= 1.10 ? "ok" : "fora da meta")
  printf "instantâneo / sozinho: %.2f\n", i / s
  printf "retido / cp + sync:    %.2f\n", r / c
}'
