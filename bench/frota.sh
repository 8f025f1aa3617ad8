#!/usr/bin/env bash
# The fleet playbook's wall time for 1, 4 and 16 school servers at once
# against one server alone, and its package transfer against rsync -a of
# the same folder over the same SSH, side by side in one run.
#
# The servers are network namespaces on this machine, each with its own
# sshd and its own school (tests/frota/frota_comum.sh); the control node is
# one more namespace. The package: the installed program, the demo's three
# versions and 20,000 web files (1 GiB) in Arquivos_Atualizados; the
# environment variables ARQUIVOS and TAMANHO_MB make it smaller for quick
# tries (the figures to report use the defaults).
#
# Timed, each from fresh schools and no package on any server (the reset
# is outside the clock), forks = the servers, one batch:
#   - the whole playbook (archive already made once on the control node,
#     as it is for every run after a package's first) for 1, 4 and 16
#     servers;
#   - the transfer alone, to one server: the role's way (the archive sent
#     by Ansible's copy, checked, unpacked by tar on the server) against
#     rsync -a of the package folder, over the same SSH and key.
#   - each fleet once more right after, with nothing left to do (changed=0):
#     Ansible's own cost, without the updates' work on the disk.
# One warm-up run (which also makes the archive), then ROUNDS rounds; the
# medians count. Targets: 16 servers at most 2 times one server; the
# transfer at most 1.5 times rsync -a. Every server here writes to this
# machine's one disk and runs on its cores: the updates' file work (20,000
# files created, renamed and removed per server, by the program's copy
# threads) adds up there as it would not across a fleet.
#
#   bench/frota.sh [BUILD_DIR] [ROUNDS] [--rodadas N]
#
# Needs root (namespaces). Work files: about 2.2 GiB per server under
# $TMPDIR.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
inicia_bancada todos "$@"
[[ $rodadas == 5 ]] && rodadas=3
# shellcheck source=tests/frota/frota_comum.sh
source "$raiz_repo/tests/frota/frota_comum.sh"
if ! motivo=$(frota_possivel); then echo "$motivo" >&2; exit 2; fi
exige_ferramentas cmake ninja rsync sqlcipher
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo copia_pasta_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/frota-bench.XXXXXX")
encerra_bancada() { frota_encerra; rm -rf "$trabalho"; }
trap encerra_bancada EXIT
instalado=$trabalho/instalado
cmake --install "$build" --prefix "$instalado" >/dev/null

frota_prepara "$trabalho/frota"
frota_ambiente_ansible
maximo=16
enderecos=()
for ((i = 1; i <= maximo; i++)); do
  frota_servidor "escola-$i"
  enderecos+=("$FROTA_ENDERECO")
done

# The package, from the demo's; its web files are the benchmark's tree.
arquivos=${ARQUIVOS:-20000}
echo "Gerando o pacote (${TAMANHO_MB:-1024} MB em $arquivos arquivos) ..."
"$raiz_repo/scripts/monta-escola-demo.sh" "$trabalho/modelo" "$instalado" "$build/tools/tavo-banco-demo" >/dev/null
pacote=$trabalho/pacote_tavo_2005.4
mv "$trabalho/modelo/unidade-c/pacote_tavo_2005.4" "$pacote"
rm -rf "$pacote/Arquivos_Atualizados"
"$build/bench/copia_pasta_bench" gera "$pacote/Arquivos_Atualizados/Tavo" "$arquivos" $((${TAMANHO_MB:-1024} * 1024 * 1024)) >/dev/null

# Fresh schools for the first N servers: each its own drive and settings,
# the same database as the model (copied, so every school starts equal).
prepara_escolas() {
  local n=$1 i
  rm -rf "$trabalho/escolas" "$trabalho/diarios"
  {
    echo "[escolas]"
    for ((i = 1; i <= n; i++)); do
      mkdir -p "$trabalho/escolas/$i"
      cp -R "$trabalho/modelo/unidade-c" "$trabalho/escolas/$i/unidade-c"
      sed "s#^C = .*#C = $trabalho/escolas/$i/unidade-c#" "$trabalho/modelo/atualizatavo.ini" \
        > "$trabalho/escolas/$i/atualizatavo.ini"
      echo "escola-$i ansible_host=${enderecos[i - 1]} atualiza_tavo_unidade_c=$trabalho/escolas/$i/unidade-c" \
        "atualiza_tavo_configuracao=$trabalho/escolas/$i/atualizatavo.ini"
    done
    echo "[escolas:vars]"
    echo "ansible_port=$FROTA_PORTA"
    echo "ansible_python_interpreter=/usr/bin/python3"
    echo "atualiza_tavo_intervalo=1"
  } > "$trabalho/escolas.ini"
  sync
}

playbook() {
  local n=$1
  (cd "$trabalho" && ANSIBLE_FORKS=$n frota_no_controle ansible-playbook -i "$trabalho/escolas.ini" \
    "$raiz_repo/deploy/ansible/atualiza_escolas.yml" -e "atualiza_tavo_pacote=$pacote" \
    -e "atualiza_tavo_diarios=$trabalho/diarios" -e "atualiza_tavo_arquivos_locais=$trabalho/arquivos" \
    -e '{"atualiza_tavo_lotes": ["100%"]}')
}

confere() {
  local n=$1
  [ "$(grep -c ': atualizado de 2005.1.x para 2005.4.x' "$trabalho/diarios/resumo.txt")" -eq "$n" ] || {
    cat "$trabalho/diarios/resumo.txt" >&2
    echo "not every school was updated" >&2
    exit 1
  }
}

# The transfer alone, to the first server, each way into an empty folder.
destino=$trabalho/escolas/1/unidade-c/recebido
transfere_role() {
  local arquivo
  arquivo=$(ls "$trabalho"/arquivos/*.tar* | grep -v "\.sha256$")
  frota_no_controle ansible -i "$trabalho/escolas.ini" escola-1 -m ansible.builtin.copy \
    -a "src=$arquivo dest=$destino.tar mode=0600" >/dev/null
  frota_no_controle ansible -i "$trabalho/escolas.ini" escola-1 -m ansible.builtin.command \
    -a "tar --extract --file=$destino.tar --directory=$destino" >/dev/null
}
transfere_rsync() {
  frota_no_controle rsync -a -e "ssh -p $FROTA_PORTA -i $FROTA_CHAVE -o UserKnownHostsFile=$FROTA_CONHECIDOS" \
    "$pacote/" "root@${enderecos[0]}:$destino/"
}
prepara_transferencia() {
  rm -rf "$destino" "$destino.tar"
  mkdir -p "$destino"
  sync
}

# Wall time of a shell function, its output into a file (shown when it
# fails, which ends the benchmark).
#   cronometra FILE FUNCTION ARG...
cronometra() {
  local saida=$1 t0 t1
  shift
  t0=$(agora)
  if ! "$@" > "$saida" 2>&1; then
    cat "$saida" >&2
    echo "falhou: $*" >&2
    exit 1
  fi
  t1=$(agora)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}

echo "Aquecimento (faz o arquivo do pacote) ..."
prepara_escolas 1
cronometra "$trabalho/aquecimento.log" playbook 1 >/dev/null
confere 1

declare -A tempos
for ((r = 1; r <= rodadas; r++)); do
  for n in 1 4 16; do
    prepara_escolas "$n"
    parede=$(cronometra "$trabalho/rodada.log" playbook "$n")
    confere "$n"
    tempos[$n]+="$parede "
    # The same servers again, nothing left to do: Ansible's own cost
    # (SSH, the control node's forks), without the updates' disk work.
    parede_vazia=$(cronometra "$trabalho/rodada-vazia.log" playbook "$n")
    grep -q "changed=[1-9]" "$trabalho/rodada-vazia.log" && { echo "the second run changed something" >&2; exit 1; }
    tempos[v$n]+="$parede_vazia "
    echo "rodada $r: $n servidor(es): ${parede} s; de novo, sem nada a fazer: ${parede_vazia} s"
  done
  prepara_escolas 1
  prepara_transferencia
  parede=$(cronometra "$trabalho/transferencia.log" transfere_role)
  tempos[role]+="$parede "
  prepara_transferencia
  parede_rsync=$(cronometra "$trabalho/transferencia.log" transfere_rsync)
  tempos[rsync]+="$parede_rsync "
  echo "rodada $r: transferência: a do papel ${parede} s, rsync -a ${parede_rsync} s"
done

m1=$(mediana ${tempos[1]})
m4=$(mediana ${tempos[4]})
m16=$(mediana ${tempos[16]})
mv1=$(mediana ${tempos[v1]})
mv4=$(mediana ${tempos[v4]})
mv16=$(mediana ${tempos[v16]})
mr=$(mediana ${tempos[role]})
ms=$(mediana ${tempos[rsync]})
linha() { # medida nosso ref meta_max
  awk -v m="$1" -v a="$2" -v b="$3" -v t="$4" -v c="$(nproc)" 'BEGIN {
    r = a / b; printf "| %s | %.2f s | %.2f s | %.2f | ≤ %.1f %s | %s |\n", m, a, b, r, t, (r <= t ? "ok" : "FORA"), c }'
}
resumo=(
  "$(linha "4 servidores contra 1 (forks = servidores)" "$m4" "$m1" 2)"
  "$(linha "16 servidores contra 1 (forks = servidores)" "$m16" "$m1" 2)"
  "$(linha "4 contra 1, de novo sem nada a fazer (changed=0)" "$mv4" "$mv1" 2)"
  "$(linha "16 contra 1, de novo sem nada a fazer (changed=0)" "$mv16" "$mv1" 2)"
  "$(linha "transferência do pacote: a do papel contra rsync -a" "$mr" "$ms" 1.5)"
)
imprime_resumo "Resumo da frota ($(lscpu | sed -n 's/^Model name: *//p'); máquina compartilhada; medianas de $rodadas rodadas)"
