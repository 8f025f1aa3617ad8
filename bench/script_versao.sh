#!/usr/bin/env bash
# The version script runner against the sqlcipher shell, side by side in one
# run.
#
# Batches ("lotes"): a generated script of 200,000 lines (2,000 batches, each one
# transaction of 100 inserts over 99 lines and a GO line) runs through
# ExecutaScriptVersao, and the same statements run through the sqlcipher
# shell, each on its own copy of the same database, a few times in turn.
# Target: the runner takes at most 1.2 times as long as the shell (the
# medians of the wall times; most of it is the disk syncing each commit, so
# the processor time of each round is shown beside it).
#
# Memory ("memoria"): a 200 MB script (mostly comment lines) and a 2 MB one run through
# the runner. Target: the 200 MB script's peak memory is at most 10 MB above
# the 2 MB script's, since the runner holds one batch, never the script.
#
# Whole version ("atomica"): the same 200,000 lines without transactions of their own (2,000
# batches of 100 inserts): the runner applies the whole version in one
# transaction with its record, against the same script after a first batch
# that ends a transaction itself, which makes the runner commit every batch
# on its own, as it did before versions were applied whole or not at all.
# Target: the atomic version takes at most 1.05 times as long.
#
# One batch ("lote_unico"): one batch of 30,000 statements through the runner, against the
# same statements in one transaction through the sqlcipher shell. Target:
# at most 1.2 times the shell (the engine must read the batch in place, not
# copy the rest of it for every statement).
#
# All sections run on all cores; --nucleos 2 pins both sides to two cores
# (taskset -c 0,1), --nucleos ambos does one pass of each. Runner and shell
# are single-threaded and wait mostly on the disk, so all cores is the
# default.
#
#   bench/script_versao.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# SECOES (default: lotes,memoria,atomica,lote_unico) picks the sections to
# run, for instance SECOES=atomica,lote_unico for the two that do not wait on
# a disk sync per batch.
#
# BUILD_DIR (default: build) is configured with RelWithDebInfo when new and
# the driver is built there. The database password is the configured one
# (ATUALIZATAVO_CONFIG), or the default; it reaches the shell through a
# pipe only. Set TMPDIR to put the ~300 MB of work files somewhere else.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada todos "$@"
driver=$build/bench/executa_script_bench

exige_ferramentas cmake ninja sqlcipher taskset /usr/bin/time
prepara_build "$build" executa_script_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/script-versao-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
mkdir -p "$trabalho/c/pacote" "$trabalho/c/banco" "$trabalho/shell"
banco_runner=$trabalho/c/banco/QUEL_DAT.mdb
banco_shell=$trabalho/shell/QUEL_DAT.mdb

# The shell, keyed with the configured password through a pipe; SQL from
# the remaining arguments' files (or standard input when there are none).
shell_sql() {
  local banco=$1
  shift
  { echo ".bail on"; "$driver" chave; cat "$@"; } | sqlcipher "$banco"
}

echo "Gerando os scripts em $trabalho ..."
"$driver" gera-lotes "$trabalho/c/pacote/2005.3.txt" "$trabalho/lotes.sql" 2000 99
"$driver" gera-lotes-simples "$trabalho/c/pacote/2005.6.txt" "$trabalho/c/pacote/2005.7.txt" 2000 100
"$driver" gera-lote-unico "$trabalho/c/pacote/2005.8.txt" "$trabalho/lote_unico.sql" 30000
"$driver" gera-comentarios "$trabalho/c/pacote/2005.4.txt" 200
"$driver" gera-comentarios "$trabalho/c/pacote/2005.5.txt" 2
echo "CREATE TABLE medicao (lote INTEGER, item INTEGER, texto TEXT);" |
  shell_sql "$trabalho/base.mdb" >/dev/null
wc -l "$trabalho/c/pacote/2005.3.txt" | awk '{printf "script de lotes: %d linhas\n", $1}'

# Runs a command under GNU time on a fresh copy of the database, with its
# standard input from a file; prints the wall time in seconds, the peak
# resident memory in kB and the processor time (user and system) in seconds.
#   mede BANCO ENTRADA COMANDO...
mede() {
  local banco=$1 entrada=$2
  shift 2
  cp "$trabalho/base.mdb" "$banco"
  sync
  local t0 t1
  t0=$(agora)
  /usr/bin/time -v -o "$trabalho/time.txt" "$@" <"$entrada" >/dev/null
  t1=$(agora)
  awk -F': ' -v a="$t0" -v b="$t1" '
    /Maximum resident set size/ {kb = $2}
    /User time \(seconds\)/ {cpu += $2}
    /System time \(seconds\)/ {cpu += $2}
    END {printf "%.6f %d %.2f\n", b - a, kb, cpu}' "$trabalho/time.txt"
}

# The statements reach the shell through a pipe, after the key.
entrada_shell() { echo ".bail on"; "$driver" chave; cat "$trabalho/lotes.sql"; }
roda_runner() { mede "$banco_runner" /dev/null "${fixa[@]}" "$driver" roda "$trabalho/c" "$1"; }
roda_shell() { mede "$banco_shell" <(entrada_shell) "${fixa[@]}" sqlcipher "$banco_shell"; }
entrada_shell_lote_unico() { echo ".bail on"; "$driver" chave; cat "$trabalho/lote_unico.sql"; }
roda_shell_lote_unico() {
  mede "$banco_shell" <(entrada_shell_lote_unico) "${fixa[@]}" sqlcipher "$banco_shell"
}

# The medians of alternating rounds of two commands, each checked for the
# rows it left: prints "median_a median_b".
#   alterna N_LINHAS NOME_A COMANDO_A BANCO_A NOME_B COMANDO_B BANCO_B
alterna() {
  local linhas=$1 nome_a=$2 cmd_a=$3 banco_a=$4 nome_b=$5 cmd_b=$6 banco_b=$7
  local ta tb ca cb ra rb ta_s=() tb_s=()
  $cmd_a >/dev/null
  $cmd_b >/dev/null
  for ((i = 1; i <= rodadas; i++)); do
    if ((i % 2)); then
      read -r ta _ ca < <($cmd_a)
      read -r tb _ cb < <($cmd_b)
    else
      read -r tb _ cb < <($cmd_b)
      read -r ta _ ca < <($cmd_a)
    fi
    ra=$(linhas_em "$banco_a")
    rb=$(linhas_em "$banco_b")
    if [[ $ra != "$linhas" || $rb != "$linhas" ]]; then
      echo "linhas inseridas: $nome_a $ra, $nome_b $rb (esperado $linhas)" >&2
      exit 1
    fi
    ta_s+=("$ta") tb_s+=("$tb")
    printf 'rodada %d: %s %.3f s (cpu %.2f s)   %s %.3f s (cpu %.2f s)\n' \
      "$i" "$nome_a" "$ta" "$ca" "$nome_b" "$tb" "$cb" >&2
  done
  echo "$(mediana "${ta_s[@]}") $(mediana "${tb_s[@]}")"
}
roda_atomica() { roda_runner 2005.6; }
roda_como_antes() { roda_runner 2005.7; }
roda_lote_unico() { roda_runner 2005.8; }

linhas_em() { echo "SELECT count(*) FROM medicao;" | shell_sql "$1" | tail -n 1; }

secoes=",${SECOES:-lotes,memoria,atomica,lote_unico},"
secao() { [[ $secoes == *",$1,"* ]]; }

resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante"
  if secao lotes; then
    echo
    echo "Lotes: 200.000 linhas, 2.000 lotes de 100 inserts numa transação"
    echo "(uma rodada de aquecimento de cada, depois $rodadas alternadas; vale a mediana)"
    roda_runner 2005.3 >/dev/null
    roda_shell >/dev/null
    tempos_r=() tempos_s=() pico_r=0 pico_s=0
    for ((i = 1; i <= rodadas; i++)); do
      # Which goes first alternates, so that neither always meets the disk
      # after the other.
      if ((i % 2)); then
        read -r tr kr cr < <(roda_runner 2005.3)
        read -r ts ks cs < <(roda_shell)
      else
        read -r ts ks cs < <(roda_shell)
        read -r tr kr cr < <(roda_runner 2005.3)
      fi
      r=$(linhas_em "$banco_runner")
      s=$(linhas_em "$banco_shell")
      if [[ $r != 200000 || $s != 200000 ]]; then
        echo "linhas inseridas: runner $r, shell $s (esperado 200000)" >&2
        exit 1
      fi
      tempos_r+=("$tr") tempos_s+=("$ts")
      ((kr > pico_r)) && pico_r=$kr
      ((ks > pico_s)) && pico_s=$ks
      printf 'rodada %d: ExecutaScriptVersao %.3f s (cpu %.2f s)   sqlcipher %.3f s (cpu %.2f s)\n' \
        "$i" "$tr" "$cr" "$ts" "$cs"
    done

    mr=$(mediana "${tempos_r[@]}")
    ms=$(mediana "${tempos_s[@]}")
    awk -v r="$mr" -v s="$ms" -v kr="$pico_r" -v ks="$pico_s" 'BEGIN {
      printf "\n%-22s %12s %22s\n", "", "tempo (s)", "pico de memória (MB)"
      printf "%-22s %12.3f %22.1f\n", "ExecutaScriptVersao", r, kr / 1024
      printf "%-22s %12.3f %22.1f\n", "sqlcipher (shell)", s, ks / 1024
    }'
    resumo+=("$(awk -v r="$mr" -v s="$ms" -v n="$descricao" 'BEGIN {
      q = r / s
      printf "| script de 200.000 linhas / sqlcipher | %.3f s | %.3f s | %.2f | ≤ 1.20 %s | %s |", r, s, q, (q <= 1.2 ? "ok" : "FORA"), n
    }')")
  fi

  if secao atomica; then
    echo
    echo "Versão atômica: 200.000 linhas em 2.000 lotes sem transação própria"
    read -r ma mc < <(alterna 200000 "versão atômica" roda_atomica "$banco_runner" \
      "lote a lote (como antes)" roda_como_antes "$banco_runner")
    resumo+=("$(awk -v a="$ma" -v c="$mc" -v n="$descricao" 'BEGIN {
      q = a / c
      printf "| versão atômica / lote a lote, 200.000 linhas | %.3f s | %.3f s | %.2f | ≤ 1.05 %s | %s |", a, c, q, (q <= 1.05 ? "ok" : "FORA"), n
    }')")
  fi

  if secao lote_unico; then
    echo
    echo "Lote único: um lote de 30.000 instruções"
    read -r mu mus < <(alterna 30000 ExecutaScriptVersao roda_lote_unico "$banco_runner" \
      "sqlcipher" roda_shell_lote_unico "$banco_shell")
    resumo+=("$(awk -v a="$mu" -v c="$mus" -v n="$descricao" 'BEGIN {
      q = a / c
      printf "| um lote de 30.000 instruções / sqlcipher | %.3f s | %.3f s | %.2f | ≤ 1.20 %s | %s |", a, c, q, (q <= 1.2 ? "ok" : "FORA"), n
    }')")
  fi

  if secao memoria; then
    echo
    echo "Memória: pico de memória com um script de 200 MB e um de 2 MB"
    read -r t200 k200 _ < <(roda_runner 2005.4)
    read -r t2 k2 _ < <(roda_runner 2005.5)
    awk -v a="$k200" -v b="$k2" -v ta="$t200" -v tb="$t2" 'BEGIN {
      printf "%-22s %12s %22s\n", "", "tempo (s)", "pico de memória (MB)"
      printf "%-22s %12.3f %22.1f\n", "script de 200 MB", ta, a / 1024
      printf "%-22s %12.3f %22.1f\n", "script de 2 MB", tb, b / 1024
    }'
    resumo+=("$(awk -v a="$k200" -v b="$k2" -v n="$descricao" 'BEGIN {
      d = (a - b) / 1024
      printf "| pico de memória, script de 200 MB / de 2 MB | %.1f MB | %.1f MB | %+.1f MB | ≤ +10 MB %s | %s |", a / 1024, b / 1024, d, (d <= 10 ? "ok" : "FORA"), n
    }')")
  fi
done

imprime_resumo "Resumo (medianas; memória: o pico):"
