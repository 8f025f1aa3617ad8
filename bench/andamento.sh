#!/usr/bin/env bash
# What showing how far the long work has come costs: the whole unattended
# update by this program against the same update by the program as it was
# before it showed amounts (REFERENCIA, a commit; built from `git archive`
# in the work folder, so the repository is left as it is), side by side in
# one run, with standard error going to a file (the amount at most once a
# second) and to a pseudo-terminal (rewritten in place; `script -q`, which
# both runs get).
#
# A school on a drive folder mapped as C:: a 200 MB encrypted demo
# database, a package with 2,000 web files (100 MiB) and one pending
# version. One warm-up run of each (checked: exit status, version
# recorded), then ROUNDS rounds in an order that changes every round; the
# medians count, of the wall time and of the processor time. Target: this
# program at most 1.01 times the reference on either output. Beside them,
# the same cost counted call by call (bench/andamento.cpp: nanoseconds per
# amount told on each display, and per poll of the bytes read), times the
# calls of one run, against that run's wall time: at most 1 %.
#
#   bench/andamento.sh [BUILD_DIR] [ROUNDS] [--nucleos todos|2|ambos] [--rodadas N]
#
# REFERENCIA (environment; default: the commit before the amounts were
# shown) names the commit to compare with. Set TMPDIR to put the ~1 GB of
# work files elsewhere.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada todos "$@"

exige_ferramentas cmake ninja git sqlcipher script taskset /usr/bin/time
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo copia_pasta_bench andamento_bench

referencia=${REFERENCIA:-$(git -C "$raiz_repo" log --format=%H -n 1 --grep='^How far the long work has come' HEAD)^}
trabalho=$(mktemp -d "${TMPDIR:-/tmp}/andamento-bench.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT

echo "Compilando a referência $(git -C "$raiz_repo" rev-parse --short "$referencia") ..."
mkdir -p "$trabalho/ref"
git -C "$raiz_repo" archive "$referencia" | tar -x -C "$trabalho/ref"
cmake -S "$trabalho/ref" -B "$trabalho/ref/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$trabalho/ref/build" -j "${TAVO_JOBS:-8}" --target AtualizaTavo azip32 aunzip32 \
  >"$trabalho/ref-build.log" 2>&1 || {
  cat "$trabalho/ref-build.log" >&2
  exit 2
}

unidade=$trabalho/c
raiz_web=$unidade/inetpub/wwwroot
banco=$raiz_web/tavo/bd/QUEL_DAT.mdb
senha='senha-da-bancada'
export ATUALIZATAVO_CONFIG=$trabalho/atualizatavo.ini
mkdir -p "$unidade"
printf '[banco]\nsenha = %s\n[unidades]\nC = %s\n' "$senha" "$unidade" >"$ATUALIZATAVO_CONFIG"
chmod 600 "$ATUALIZATAVO_CONFIG"

echo "Criando o banco de demonstração de 200 MB e os pacotes ..."
"$build/tools/tavo-banco-demo" "$trabalho/base.mdb" --tamanho-mb 200 >/dev/null
monta_pacote() {
  local pacote=$1 construcao=$2
  mkdir -p "$pacote"
  cmake --install "$construcao" --prefix "$pacote" >/dev/null
  printf '2005.2\r\n' >"$pacote/controle_versao.txt"
  printf 'CREATE TABLE AVE_OCORRENCIA (codigo integer PRIMARY KEY, descricao varchar(120))\r\nGO\r\n' \
    >"$pacote/2005.2.txt"
}
monta_pacote "$unidade/nosso" "$build"
monta_pacote "$unidade/ref" "$trabalho/ref/build"
arquivos=2000
"$build/bench/copia_pasta_bench" gera "$unidade/nosso/Arquivos_Atualizados" "$arquivos" $((100 * 1024 * 1024)) >/dev/null
cp -al "$unidade/nosso/Arquivos_Atualizados" "$unidade/ref/"

restaura_escola() {
  rm -rf "$unidade/inetpub"
  mkdir -p "$raiz_web/tavo/bd"
  printf 'versão antiga\r\n' >"$raiz_web/tavo/index.asp"
  cp "$trabalho/base.mdb" "$banco"
  sync
}

# One run: the program of PACOTE with standard error to a file or to a
# pseudo-terminal; prints the wall and processor times.
roda() {
  local pacote=$1 saida=$2
  restaura_escola
  if [[ $saida == arquivo ]]; then
    saida_comando=$trabalho/saida.txt cronometra_comando \
      env -C "$unidade/$pacote" DISPLAY= "${fixa[@]}" ./AtualizaTavo --sem-janela
  else
    saida_comando=$trabalho/saida.txt cronometra_comando \
      script -q -e -c "cd '$unidade/$pacote' && DISPLAY= ${fixa[*]} ./AtualizaTavo --sem-janela" /dev/null
  fi
}

confere() {
  local r
  r=$({ echo "PRAGMA key = '$senha';"; echo "SELECT versao FROM versao_tavo;"; } |
    sqlcipher -batch -noheader -list "$banco" | sed '/^ok$/d')
  if [[ $r != 2005.2.x ]]; then
    echo "$1: o banco ficou com a versão '$r'" >&2
    cat "$trabalho/saida.txt" >&2
    exit 1
  fi
}

concorrentes=("nosso arquivo" "ref arquivo" "nosso terminal" "ref terminal")
resumo=()
for variante in "${variantes[@]}"; do
  inicia_variante "$variante"
  declare -A paredes=() cpus=()
  linha="aquecimento:"
  for c in "${concorrentes[@]}"; do
    # The package and the output, two words.
    # shellcheck disable=SC2086
    read -r parede _ <<<"$(roda $c)"
    confere "$c"
    linha+=$(printf '  %s %.2f s' "${c// /-}" "$parede")
  done
  echo "$linha"
  for ((i = 0; i < rodadas; i++)); do
    linha="rodada $((i + 1)):"
    for ((j = 0; j < 4; j++)); do
      c=${concorrentes[$(((i + j) % 4))]}
      # shellcheck disable=SC2086
      read -r parede cpu <<<"$(roda $c)"
      confere "$c"
      paredes[$c]+="$parede "
      cpus[$c]+="$cpu "
      linha+=$(printf '  %s %.2f s' "${c// /-}" "$parede")
    done
    echo "$linha"
  done
  # The same cost counted call by call, which a busy machine hides less:
  # one amount per web file copied and one poll of the bytes read every
  # 50 ms of the run, against the run's wall time.
  read -r _ ns_nulo _ ns_arquivo _ ns_terminal _ ns_leitura <<<"$("${fixa[@]}" "$build/bench/andamento_bench" 200000 | tr '\n' ' ')"
  # shellcheck disable=SC2086
  parede_nossa=$(mediana ${paredes["nosso arquivo"]})
  for saida in arquivo terminal; do
    ns=$ns_arquivo
    [[ $saida == terminal ]] && ns=$ns_terminal
    resumo+=("$(awk -v ns="$ns" -v nulo="$ns_nulo" -v l="$ns_leitura" -v p="$parede_nossa" \
      -v a="$arquivos" -v s="$saida" -v n="$descricao" 'BEGIN {
        custo = (a * (ns - nulo) + p / 0.05 * l) / 1e9
        r = custo / p
        printf "| andamento contado por chamada (stderr: %s): %d arquivos × %.0f ns, %d leituras × %.1f µs | %.2f ms | %.2f s | %.5f | ≤ 0.01 %s | %s |", s, a, ns, p / 0.05, l / 1000, custo * 1000, p, r, (r <= 0.01 ? "ok" : "FORA"), n
      }')")
  done
  for saida in arquivo terminal; do
    # shellcheck disable=SC2086
    linha=$(awk -v a="$(mediana ${paredes["nosso $saida"]})" -v b="$(mediana ${paredes["ref $saida"]})" \
      -v s="$saida" -v n="$descricao" 'BEGIN {
        r = a / b
        printf "| atualização com andamento (stderr: %s) / sem | %.2f s | %.2f s | %.3f | ≤ 1.01 %s | %s |", s, a, b, r, (r <= 1.01 ? "ok" : "FORA"), n
      }')
    resumo+=("$linha")
    # Processor time (user and system, the program's children included)
    # moves less than the wall on a busy machine.
    # shellcheck disable=SC2086
    linha=$(awk -v a="$(mediana ${cpus["nosso $saida"]})" -v b="$(mediana ${cpus["ref $saida"]})" \
      -v s="$saida" -v n="$descricao" 'BEGIN {
        r = a / b
        printf "| CPU da atualização com andamento (stderr: %s) / sem | %.2f s | %.2f s | %.3f | ≤ 1.01 %s | %s |", s, a, b, r, (r <= 1.01 ? "ok" : "FORA"), n
      }')
    resumo+=("$linha")
  done
  unset paredes cpus
done

imprime_resumo "Resumo (parede, medianas):"
