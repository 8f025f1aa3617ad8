#!/usr/bin/env bash
# The rehearsal (--ensaiar) against what it stands for, side by side in one
# run: the update's own database phase plus one cp of the database.
#
# The database case of bench/atualizacao.sh: a 200 MB encrypted demo
# database and a package with the scripts of 3 pending versions of 1,000
# statements each (no web files: the rehearsal copies none, and the
# update's copy is not part of what is compared).
#
# Timed, each on a fresh copy of the school (the reset is outside the
# clock):
#   - AtualizaTavo --ensaiar (the check, the copy of the database, the
#     built-in adjustments and the 3 versions on it), whole; and after its
#     check: from the moment the check's closing line ("Resultado: ...") is
#     on its output to the end of everything it started (the copy removed,
#     its guard gone), each line stamped as it comes. What the rehearsal
#     starts during the check to be ready after it is in the whole only;
#   - the reference: AtualizaTavo --sem-janela, from its progress text
#     "Atualizando o banco de dados" to its end (the update's database
#     phase), plus cp of the database file to the same temporary folder.
# One warm-up run of each (checked), then ROUNDS rounds; the medians count.
#
# Target: the rehearsal at most 1.3 times the reference.
#
#   bench/ensaio.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
# shellcheck source=bench/escola_de_bancada.sh
source "$raiz_repo/bench/escola_de_bancada.sh"
inicia_bancada todos "$@"

exige_ferramentas cmake ninja sqlcipher iconv perl /usr/bin/time
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/ensaio-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
unidade=$trabalho/c
raiz_web=$unidade/inetpub/wwwroot
banco=$raiz_web/tavo/bd/QUEL_DAT.mdb
pacote=$unidade/pacote
mkdir -p "$unidade" "$trabalho/tmp"
export TMPDIR=$trabalho/tmp

escola_de_bancada "$trabalho" "$unidade"
mkdir -p "$pacote/Arquivos_Atualizados"
cmake --install "$build" --prefix "$pacote" >/dev/null
for v in 298 299 300; do
  script_de_versao "$v" | sed 's/$/\r/' | iconv -f UTF-8 -t WINDOWS-1252 >"$pacote/2005.$v.txt"
done
printf '2005.298\r\n2005.299\r\n2005.300\r\n' >"$pacote/controle_versao.txt"

restaura_escola() {
  rm -rf "$unidade/inetpub" "$TMPDIR"/*
  mkdir -p "$raiz_web/tavo/bd"
  cp "$trabalho/base.mdb" "$banco"
  sync
}

# The rehearsal: its wall time, and the time from its check's closing line
# to its end. The pipe ends when the last process holding its end does:
# the guard that removes the copy among them.
mede_ensaio() {
  restaura_escola
  local t0 t1
  t0=$(agora)
  (cd "$pacote" && DISPLAY='' "${fixa[@]}" ./AtualizaTavo --ensaiar |
    perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' >"$trabalho/ensaio.txt")
  t1=$(agora)
  grep -q ' Resultado do ensaio: as versões seriam aplicadas sem erros.$' "$trabalho/ensaio.txt" || {
    cat "$trabalho/ensaio.txt" >&2
    exit 1
  }
  awk -v a="$t0" -v b="$t1" '
    $2 == "Resultado:" && !c {c = $1}
    END {if (!c) exit 1; printf "%.3f %.3f\n", b - a, b - c}' "$trabalho/ensaio.txt"
}

# The reference: the update's database phase, stamped from its progress
# text, then one cp of the same database file.
mede_referencia() {
  restaura_escola
  local t1 bd c0 c1
  (cd "$pacote" && DISPLAY='' "${fixa[@]}" ./AtualizaTavo --sem-janela 2>&1 >/dev/null |
    perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' >"$trabalho/perfil.txt")
  t1=$(agora)
  bd=$(awk '/Atualizando o banco de dados/ {print $1; exit}' "$trabalho/perfil.txt")
  [[ -n $bd ]] || {
    cat "$trabalho/perfil.txt" >&2
    exit 1
  }
  [[ $(echo "SELECT versao FROM versao_tavo;" | sql_no_banco "$banco") == 2005.300.x ]] || {
    echo "a atualização não chegou a 2005.300.x" >&2
    exit 1
  }
  restaura_escola
  c0=$(agora)
  "${fixa[@]}" cp "$banco" "$TMPDIR/copia.mdb"
  c1=$(agora)
  awk -v a="$bd" -v b="$t1" -v c="$c0" -v d="$c1" 'BEGIN {printf "%.3f %.3f %.3f\n", b - a + d - c, b - a, d - c}'
}

resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante"
  mede_ensaio >/dev/null
  mede_referencia >/dev/null
  ensaios=() depois=() referencias=() fases=() copias=()
  for ((i = 0; i < rodadas; i++)); do
    read -r e s <<<"$(mede_ensaio)"
    read -r r f c <<<"$(mede_referencia)"
    ensaios+=("$e") depois+=("$s") referencias+=("$r") fases+=("$f") copias+=("$c")
    printf 'rodada %d: ensaio %.2f s (depois da verificação %.2f s); banco da atualização %.2f s + cp %.2f s\n' \
      $((i + 1)) "$e" "$s" "$f" "$c"
  done
  me=$(mediana "${ensaios[@]}")
  ms=$(mediana "${depois[@]}")
  mr=$(mediana "${referencias[@]}")
  tabela=$(awk -v e="$me" -v s="$ms" -v r="$mr" -v n="$descricao" 'BEGIN {
    printf "| ensaio inteiro / banco da atualização + cp | %.2f s | %.2f s | %.2f | ≤ 1.30 %s | %s |\n", e, r, e / r, (e / r <= 1.3 ? "ok" : "FORA"), n
    printf "| ensaio depois da verificação / banco da atualização + cp | %.2f s | %.2f s | %.2f | ≤ 1.30 %s | %s |\n", s, r, s / r, (s / r <= 1.3 ? "ok" : "FORA"), n
  }')
  echo
  echo "$tabela"
  resumo+=("$tabela")
done

imprime_resumo "Resumo (parede, medianas):"
