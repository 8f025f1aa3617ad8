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
# Each server has a file system of its own for its school's drive and its
# temporary folder (a sparse ext4 image, loop-mounted; tests/frota/
# frota_comum.sh), as a school server has its own disk: its syncs flush its
# own file system, not the other fifteen's. The images still lie on this
# machine's one disk and the servers run on its cores, so the updates'
# writing shares one device's bandwidth as it would not across a fleet.
#
# Timed, each from fresh schools and no package on any server (the reset
# is outside the clock), forks = the servers, one batch (the canary's
# first batch of one is a run of one server, measured as such):
#   - the whole playbook (archive already made once on the control node,
#     as it is for every run after a package's first) for 1, 4 and 16
#     servers;
#   - the transfer alone, to one server: the role's own transfer tasks
#     (the temporary folder, the archive streamed over the SSH connection
#     into tar on the server, checked against its SHA-256 on the way),
#     timed inside the playbook that runs them, against rsync -a of the
#     package folder over the same SSH and key, each into an empty package
#     folder on the server's drive; beside it the same playbook's whole
#     wall time, with ansible-playbook's start-up and the package's
#     fingerprint, which a fleet run pays once, not per server;
#     The fleet runs use the role's default archive (auto: this package's
#     random files do not compress, so plain tar); the transfer row sends
#     plain tar (atualiza_tavo_comprimir: false), as rsync -a sends the
#     folder, the link being a bridge on one machine, and times gzip
#     (atualiza_tavo_comprimir: true) beside it.
#   - what each fleet run cost: the processor time of every server's
#     processes (a processor-accounting group per server's sshd) and of
#     the control node's, the whole machine's beside them (the machine is
#     shared), what the servers' file systems wrote and what reached this
#     machine's disk, against the disk's write rate (dd, 2 GiB, flushed)
#     and the cores: what sixteen servers within twice one server's wall
#     time would ask of them.
#   - each fleet once more right after, with nothing left to do (changed=0):
#     Ansible's own cost, without the updates' work on the disk.
#   - the same update done by hand with the standard tools, on 1 and on 16
#     servers at once, in the same rounds (after the playbook's run in odd
#     rounds, before it in even ones): from the control node over the same
#     SSH and key, to every server at once, rsync -a of the package folder
#     into an empty package folder on the server's drive, then one SSH
#     session on the server: cp of the database into the backup folder +
#     sync, cp -a of the package's web files into the web root + sync of
#     its file system, and one sqlcipher session with the key running the
#     pending versions' scripts (bench/comum.sh's copias_simples, the plain
#     copies of bench/atualizacao.sh). Each run is checked outside the
#     clock: the version and rows the program leaves, the web files, the
#     backup. These rows have no target: they show what the same work
#     costs on this rig, the playbook against it at 1 and at 16 servers,
#     and the rig's own scaling from 1 to 16 beside the playbook's; the
#     cost table has them too.
# One warm-up run (which also makes the archive), then ROUNDS rounds, and
# the transfer alone more times when TRANSFERENCIAS (default: ROUNDS) asks
# for more; the medians count. Targets: 16 servers at most 2 times one
# server; the transfer at most 1.5 times rsync -a.
#
#   bench/frota.sh [BUILD_DIR] [ROUNDS] [--rodadas N]
#
# Needs root (namespaces, loop mounts). Work files under $TMPDIR: about
# 2.2 GiB per server at most (its image's blocks in use; what a server
# deletes is given back) and 3 GiB for the package and its archive.
set -euo pipefail

raiz_repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/comum.sh
source "$raiz_repo/bench/comum.sh"
# shellcheck source=bench/escola_de_bancada.sh
source "$raiz_repo/bench/escola_de_bancada.sh"
inicia_bancada todos "$@"
[[ $rodadas == 5 ]] && rodadas=3
# shellcheck source=tests/frota/frota_comum.sh
source "$raiz_repo/tests/frota/frota_comum.sh"
if ! motivo=$(frota_possivel); then echo "$motivo" >&2; exit 2; fi
exige_ferramentas cmake ninja rsync sqlcipher mkfs.ext4 fstrim
# shellcheck disable=SC2154 # build: inicia_bancada's (bench/comum.sh)
prepara_build "$build" AtualizaTavo azip32 aunzip32 tavo-banco-demo copia_pasta_bench

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/frota-bench.XXXXXX")
encerra_bancada() { frota_encerra; rm -rf "$trabalho"; }
trap encerra_bancada EXIT
instalado=$trabalho/instalado
cmake --install "$build" --prefix "$instalado" >/dev/null

frota_prepara "$trabalho/frota"
frota_ambiente_ansible
maximo=16
# What one server holds at most: the school (database, web root), the
# received archive, the package unpacked, the web files copied, a backup.
disco_mb=${DISCO_MB:-$((3 * ${TAMANHO_MB:-1024} + 1024))}
for ((i = 1; i <= maximo; i++)); do frota_disco "$trabalho/escolas/$i" "$disco_mb"; done
enderecos=()
for ((i = 1; i <= maximo; i++)); do
  frota_servidor "escola-$i"
  enderecos+=("$FROTA_ENDERECO")
done

# Where each run's work goes: a processor-accounting group per server,
# holding its sshd and so everything it starts (the sessions, tee, tar,
# openssl, the program, its holder, the role's detached job, Ansible's
# modules where one still runs, even once they leave their parent), and one for the control node's ansible-playbook
# and its SSH masters; each server's loop device counts what its file
# system wrote, and this machine's disk what reached it (everybody's: the
# machine is shared).
grupos=/sys/fs/cgroup/cpuacct/frota-bench.$$
if mkdir "$grupos" 2>/dev/null; then
  encerra_grupos() { rmdir "$grupos"/*/ "$grupos" 2>/dev/null || true; }
  for ((i = 1; i <= maximo; i++)); do
    mkdir "$grupos/s$i"
    echo "${FROTA_PIDS[i - 1]}" > "$grupos/s$i/cgroup.procs"
  done
  mkdir "$grupos/controle"
else
  grupos=
  encerra_grupos() { :; }
fi
encerra_bancada() { frota_encerra; encerra_grupos; rm -rf "$trabalho"; }
disco_da_maquina=$(lsblk -no PKNAME "$(findmnt -no SOURCE -T "$trabalho")" 2>/dev/null | head -n1)
[ -n "$disco_da_maquina" ] || disco_da_maquina=$(basename "$(findmnt -no SOURCE -T "$trabalho")")
lacos=()
for ((i = 1; i <= maximo; i++)); do lacos+=("$(basename "$(findmnt -no SOURCE "$trabalho/escolas/$i")")"); done
# Processor seconds (user + system) of the servers' groups, of the control
# node's and of the whole machine; MiB written by the servers' file
# systems and to this machine's disk; the disk's cache flushes (each
# server's syncs end in them, and one disk does them one after another)
# and the time it had requests in flight.
#   contadores -> "servidores controle maquina escrito_servidores escrito_disco descargas ocupado_ms"
contadores() {
  local s=0 c=0 i
  if [ -n "$grupos" ]; then
    for ((i = 1; i <= maximo; i++)); do s=$((s + $(cat "$grupos/s$i/cpuacct.usage"))); done
    c=$(cat "$grupos/controle/cpuacct.usage")
  fi
  local maq escr_s=0 escr_d l
  maq=$(awk '/^cpu / {print $2 + $3 + $4 + $7 + $8}' /proc/stat)
  for l in "${lacos[@]}"; do escr_s=$((escr_s + $(awk '{print $7}' "/sys/block/$l/stat"))); done
  read -r escr_d descargas ocupado < <(awk '{print $7, $16, $10}' "/sys/block/$disco_da_maquina/stat")
  echo "$s $c $maq $escr_s $escr_d $descargas $ocupado"
}
# The difference of two readings, in seconds and MiB.
#   diferenca ANTES DEPOIS -> "servidores controle maquina escrito_servidores escrito_disco descargas ocupado_s"
diferenca() {
  awk -v a="$1" -v b="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%.1f %.1f %.1f %.0f %.0f %d %.1f\n", (y[1] - x[1]) / 1e9, (y[2] - x[2]) / 1e9, (y[3] - x[3]) / hz,
      (y[4] - x[4]) / 2048, (y[5] - x[5]) / 2048, y[6] - x[6], (y[7] - x[7]) / 1000 }'
}

# The package, from the demo's; its web files are the benchmark's tree.
arquivos=${ARQUIVOS:-20000}
echo "Gerando o pacote (${TAMANHO_MB:-1024} MB em $arquivos arquivos) ..."
"$raiz_repo/scripts/monta-escola-demo.sh" "$trabalho/modelo" "$instalado" "$build/tools/tavo-banco-demo" >/dev/null
pacote=$trabalho/pacote_tavo_2005.4
mv "$trabalho/modelo/unidade-c/pacote_tavo_2005.4" "$pacote"
rm -rf "$pacote/Arquivos_Atualizados"
"$build/bench/copia_pasta_bench" gera "$pacote/Arquivos_Atualizados/Tavo" "$arquivos" $((${TAMANHO_MB:-1024} * 1024 * 1024)) >/dev/null
arquivos_pacote=$(find "$pacote/Arquivos_Atualizados" -type f | wc -l)

# The same update by hand, for the reference: the pending versions'
# scripts as one sqlcipher session, each as the program reads it from the
# package (Windows-1252, CR LF, a GO line ending each batch, lines
# starting with * left out), then the version it leaves recorded (the
# label's first two components, the third the database's).
senha=$(sed -n 's/^senha = //p' "$trabalho/modelo/atualizatavo.ini")
banco_modelo=$trabalho/modelo/unidade-c/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb
versao_antes=$(echo "SELECT versao FROM versao_tavo;" | sql_no_banco "$banco_modelo")
for v in $(tr -d '\r' < "$pacote/controle_versao.txt"); do
  iconv -f WINDOWS-1252 -t UTF-8 "$pacote/$v.txt" | sed -e 's/\r$//' -e '/^\*/d' -e 's/^GO$/;/'
  echo "UPDATE versao_tavo SET versao = '$v.${versao_antes##*.}', usuario_altr = 'sistema', data_hora_altr = '2007/12/06 10:00:00';"
  versao_depois=$v.${versao_antes##*.}
done > "$trabalho/sessao.sql"

# Fresh schools for the first N servers, each on its own file system with
# its own drive, temporary folder and settings, the same database as the
# model (copied, so every school starts equal); the other servers' file
# systems emptied.
prepara_escolas() {
  local n=$1 i e
  rm -rf "$trabalho/diarios"
  for ((i = 1; i <= maximo; i++)); do frota_esvazia_disco "$trabalho/escolas/$i"; done
  {
    echo "[escolas]"
    for ((i = 1; i <= n; i++)); do
      e=$trabalho/escolas/$i
      mkdir -p "$e/tmp"
      cp -R "$trabalho/modelo/unidade-c" "$e/unidade-c"
      sed "s#^C = .*#C = $e/unidade-c#" "$trabalho/modelo/atualizatavo.ini" > "$e/atualizatavo.ini"
      echo "escola-$i ansible_host=${enderecos[i - 1]} atualiza_tavo_unidade_c=$e/unidade-c" \
        "atualiza_tavo_configuracao=$e/atualizatavo.ini atualiza_tavo_temporario_no_servidor=$e/tmp"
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
  (cd "$trabalho" && { [ -z "$grupos" ] || echo "$BASHPID" > "$grupos/controle/cgroup.procs"; } \
    && ANSIBLE_FORKS=$n frota_no_controle ansible-playbook -i "$trabalho/escolas.ini" \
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

# The transfer alone, to the first server, each way into an empty package
# folder on its drive: the role's own tasks for it (the archive's name and
# checksum on the control node, then the sending and unpacking), run by a
# playbook of their own.
destino=$trabalho/escolas/1/unidade-c/temp_atualiza_tavo
cat > "$trabalho/transferencia.yml" <<'YML'
- name: Só a transferência do pacote
  hosts: escola-1
  gather_facts: false
  tasks:
    - name: Arquivo do pacote no controlador
      ansible.builtin.include_role:
        name: atualiza_tavo
        tasks_from: arquivo_do_pacote.yml
        public: true
    - name: Marca do pacote
      ansible.builtin.set_fact:
        atualiza_tavo_marca: "{{ atualiza_tavo_pasta_no_servidor }}/.pacote-{{ atualiza_tavo_sha[:16] }}"
        inicio_da_transferencia: "{{ now().timestamp() }}"
    - name: Envia e desempacota
      ansible.builtin.include_role:
        name: atualiza_tavo
        tasks_from: envia_pacote.yml
    - name: Tempo das tarefas da transferência
      ansible.builtin.debug:
        msg: "transferência: {{ '%.3f' | format(now().timestamp() - inicio_da_transferencia | float) }} s"
YML
#   transfere_role true|false     (the archive gzip-compressed or not)
transfere_role() {
  (cd "$trabalho" && ANSIBLE_ROLES_PATH="$raiz_repo/deploy/ansible/roles" frota_no_controle ansible-playbook \
    -i "$trabalho/escolas.ini" "$trabalho/transferencia.yml" -e "atualiza_tavo_pacote=$pacote" \
    -e "atualiza_tavo_diarios=$trabalho/diarios" -e "atualiza_tavo_arquivos_locais=$trabalho/arquivos" \
    -e "atualiza_tavo_comprimir=$1")
  [ -e "$destino/AtualizaTavo" ] && [ -e "$destino/Arquivos_Atualizados/Tavo" ]
}
transfere_rsync() {
  frota_no_controle rsync -a -e "ssh -p $FROTA_PORTA -i $FROTA_CHAVE -o UserKnownHostsFile=$FROTA_CONHECIDOS" \
    "$pacote/" "root@${enderecos[0]}:$destino/"
}
prepara_transferencia() {
  rm -rf "$destino" "$trabalho/escolas/1/tmp"/*
  fstrim "$trabalho/escolas/1" 2>/dev/null || true
  sync
}

# The same update by hand on the first N servers at once, each from the
# control node over the same SSH and key, as an operator would do it: the
# package folder sent with rsync -a into an empty package folder on the
# server's drive, then one SSH session on the server that runs
# copias_simples (bench/comum.sh, sent whole): the database copied into
# the backup folder + sync, the package's web files copied with cp -a
# into the web root + sync, and one sqlcipher session of the pending
# versions' scripts, read from the session's own input.
ssh_frota=(ssh -p "$FROTA_PORTA" -i "$FROTA_CHAVE" -o "UserKnownHostsFile=$FROTA_CONHECIDOS")
a_mao_no_servidor() {
  local i=$1 u=$trabalho/escolas/$1/unidade-c
  local raiz=$u/inetpub/wwwroot
  frota_no_controle rsync -a -e "${ssh_frota[*]}" "$pacote/" "root@${enderecos[i - 1]}:$u/temp_atualiza_tavo/" ||
    return 1
  {
    declare -f copias_simples
    printf "copias_simples %q %q %q %q %q /dev/stdin <<'SESSAO'\n" "$raiz/tavo/bd/QUEL_DAT.mdb" "$senha" \
      "$raiz/tavo/bkp_atualizacao" "$u/temp_atualiza_tavo/Arquivos_Atualizados" "$raiz"
    cat "$trabalho/sessao.sql"
    echo SESSAO
  } | frota_no_controle "${ssh_frota[@]}" "root@${enderecos[i - 1]}" bash -s
}
# A subshell, so that only it joins the control node's accounting group.
a_mao() (
  n=$1
  [ -z "$grupos" ] || echo "$BASHPID" > "$grupos/controle/cgroup.procs"
  pids=()
  for ((i = 1; i <= n; i++)); do
    a_mao_no_servidor "$i" > "$trabalho/a-mao-$i.log" 2>&1 &
    pids+=($!)
  done
  falhou=0
  for ((i = 1; i <= n; i++)); do
    wait "${pids[i - 1]}" || { falhou=1; echo "escola-$i:"; cat "$trabalho/a-mao-$i.log"; }
  done
  exit "$falhou"
)
# What the by-hand work left on each of the first N servers: the
# database at the package's version with the rows the program leaves, the
# web files in the web root, the backup equal to the database before.
confere_a_mao() {
  local n=$1 i raiz
  for ((i = 1; i <= n; i++)); do
    raiz=$trabalho/escolas/$i/unidade-c/inetpub/wwwroot
    confere_versao_e_linhas "à mão, escola-$i" "$raiz/tavo/bd/QUEL_DAT.mdb" "$versao_depois" AVE_AVISO \
      "$linhas_de_aviso" "$trabalho/a-mao-$i.log"
    confere_copiados "à mão, escola-$i" "$raiz" "$arquivos_pacote"
    confere_backup "à mão, escola-$i" "$raiz/tavo/bkp_atualizacao" "$banco_modelo"
  done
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
# What the program leaves in the database, which the by-hand work must
# leave too.
linhas_de_aviso=$(echo "SELECT count(*) FROM AVE_AVISO;" |
  sql_no_banco "$trabalho/escolas/1/unidade-c/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb")
confere_versao_e_linhas "o papel" "$trabalho/escolas/1/unidade-c/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb" \
  "$versao_depois" AVE_AVISO "$linhas_de_aviso" ""
echo "Aquecimento à mão ..."
prepara_escolas 1
cronometra "$trabalho/aquecimento.log" a_mao 1 >/dev/null
confere_a_mao 1

# The by-hand work on N servers from fresh schools, checked, its wall
# time and costs kept under mN.
mede_a_mao() {
  local n=$1 antes parede cpu_s cpu_c cpu_m escr_s escr_d descargas ocupado
  prepara_escolas "$n"
  antes=$(contadores)
  parede=$(cronometra "$trabalho/a-mao.log" a_mao "$n")
  sync
  read -r cpu_s cpu_c cpu_m escr_s escr_d descargas ocupado <<< "$(diferenca "$antes" "$(contadores)")"
  confere_a_mao "$n"
  tempos[m$n]+="$parede "
  gastos[m$n]+="$cpu_s $cpu_c $cpu_m $escr_s $escr_d $descargas $ocupado;"
  echo "rodada $r: $n servidor(es) à mão: ${parede} s; processador dos servidores ${cpu_s} s, do controle" \
    "${cpu_c} s, da máquina toda ${cpu_m} s; escrito pelos servidores ${escr_s} MiB, no disco ${escr_d} MiB;" \
    "${descargas} descargas do disco, ocupado ${ocupado} s"
}

declare -A tempos gastos
for ((r = 1; r <= rodadas; r++)); do
  for n in 1 4 16; do
    # By hand before the playbook in even rounds, after it in odd ones.
    if [[ $n != 4 ]] && ((r % 2 == 0)); then mede_a_mao "$n"; fi
    prepara_escolas "$n"
    antes=$(contadores)
    parede=$(cronometra "$trabalho/rodada.log" playbook "$n")
    # The file systems' writing still in memory is the run's too.
    sync
    read -r cpu_s cpu_c cpu_m escr_s escr_d descargas ocupado <<< "$(diferenca "$antes" "$(contadores)")"
    confere "$n"
    tempos[$n]+="$parede "
    gastos[$n]+="$cpu_s $cpu_c $cpu_m $escr_s $escr_d $descargas $ocupado;"
    echo "rodada $r: $n servidor(es): processador dos servidores ${cpu_s} s, do controle ${cpu_c} s," \
      "da máquina toda ${cpu_m} s; escrito pelos servidores ${escr_s} MiB, no disco ${escr_d} MiB;" \
      "${descargas} descargas do disco, ocupado ${ocupado} s"
    # The same servers again, nothing left to do: Ansible's own cost
    # (SSH, the control node's forks), without the updates' disk work.
    parede_vazia=$(cronometra "$trabalho/rodada-vazia.log" playbook "$n")
    grep -q "changed=[1-9]" "$trabalho/rodada-vazia.log" && { echo "the second run changed something" >&2; exit 1; }
    tempos[v$n]+="$parede_vazia "
    echo "rodada $r: $n servidor(es): ${parede} s; de novo, sem nada a fazer: ${parede_vazia} s"
    if [[ $n != 4 ]] && ((r % 2 == 1)); then mede_a_mao "$n"; fi
  done
done
# The transfer alone, the two ways alternating.
transferencias=${TRANSFERENCIAS:-$rodadas}
prepara_escolas 1
prepara_transferencia
cronometra "$trabalho/transferencia.log" transfere_role true >/dev/null # makes the compressed archive
for ((r = 1; r <= transferencias; r++)); do
  prepara_transferencia
  parede=$(cronometra "$trabalho/transferencia.log" transfere_role false)
  tempos[role_inteira]+="$parede "
  tarefas=$(sed -n 's/.*"transferência: \([0-9.]*\) s".*/\1/p' "$trabalho/transferencia.log")
  tempos[role]+="$tarefas "
  prepara_transferencia
  parede_rsync=$(cronometra "$trabalho/transferencia.log" transfere_rsync)
  tempos[rsync]+="$parede_rsync "
  prepara_transferencia
  cronometra "$trabalho/transferencia.log" transfere_role true >/dev/null
  tarefas_gz=$(sed -n 's/.*"transferência: \([0-9.]*\) s".*/\1/p' "$trabalho/transferencia.log")
  tempos[role_gz]+="$tarefas_gz "
  echo "transferência $r: a do papel ${tarefas} s (com a partida do ansible-playbook ${parede} s;" \
    "comprimido ${tarefas_gz} s), rsync -a ${parede_rsync} s"
done

m1=$(mediana ${tempos[1]})
m4=$(mediana ${tempos[4]})
m16=$(mediana ${tempos[16]})
mv1=$(mediana ${tempos[v1]})
mv4=$(mediana ${tempos[v4]})
mv16=$(mediana ${tempos[v16]})
mr=$(mediana ${tempos[role]})
mri=$(mediana ${tempos[role_inteira]})
mrz=$(mediana ${tempos[role_gz]})
ms=$(mediana ${tempos[rsync]})
mm1=$(mediana ${tempos[m1]})
mm16=$(mediana ${tempos[m16]})
linha() { # medida nosso ref meta_max
  awk -v m="$1" -v a="$2" -v b="$3" -v t="$4" -v c="$(nproc)" 'BEGIN {
    r = a / b; printf "| %s | %.2f s | %.2f s | %.2f | ≤ %.1f %s | %s |\n", m, a, b, r, t, (r <= t ? "ok" : "FORA"), c }'
}
# A reference without a target: what the same work costs by hand here.
referencia() { # medida nosso ref
  awk -v m="$1" -v a="$2" -v b="$3" -v c="$(nproc)" 'BEGIN {
    printf "| %s | %.2f s | %.2f s | %.2f | — (referência) | %s |\n", m, a, b, a / b, c }'
}
# shellcheck disable=SC2034 # imprime_resumo's
resumo=(
  "$(linha "4 servidores contra 1 (forks = servidores)" "$m4" "$m1" 2)"
  "$(linha "16 servidores contra 1 (forks = servidores)" "$m16" "$m1" 2)"
  "$(referencia "à mão: 16 servidores ao mesmo tempo contra 1 (a escala da própria máquina)" "$mm16" "$mm1")"
  "$(referencia "16 servidores: o papel contra o mesmo trabalho à mão em 16 ao mesmo tempo" "$m16" "$mm16")"
  "$(referencia "1 servidor: o papel contra à mão" "$m1" "$mm1")"
  "$(linha "4 contra 1, de novo sem nada a fazer (changed=0)" "$mv4" "$mv1" 2)"
  "$(linha "16 contra 1, de novo sem nada a fazer (changed=0)" "$mv16" "$mv1" 2)"
  "$(linha "transferência do pacote: as tarefas do papel contra rsync -a" "$mr" "$ms" 1.5)"
  "$(linha "a mesma com a partida do ansible-playbook e a impressão digital do pacote" "$mri" "$ms" 1.5)"
  "$(linha "a mesma com o arquivo comprimido (atualiza_tavo_comprimir: true)" "$mrz" "$ms" 1.5)"
)
# What the runs cost, against what the machine has: a fleet of N within
# twice one server's wall time needs N times one server's processor time
# and writing within twice that wall time.
# The disk's rate for writing many files at once: 8 writers of 1 GiB of
# random bytes each, straight to the disk (O_DIRECT), as sixteen servers'
# file systems write to it.
head -c 256M /dev/urandom > "$trabalho/aleatorio"
t0=$(agora)
for ((i = 1; i <= 8; i++)); do
  cat "$trabalho/aleatorio" "$trabalho/aleatorio" "$trabalho/aleatorio" "$trabalho/aleatorio" \
    | dd of="$trabalho/taxa$i" bs=4M iflag=fullblock oflag=direct status=none &
done
wait
taxa_do_disco=$(awk -v a="$t0" -v b="$(agora)" 'BEGIN {printf "%.3f", (b - a) / 4}') # s per 2 GiB
rm -f "$trabalho"/taxa* "$trabalho/aleatorio"
echo
echo "Custo de cada atualização da frota (medianas; processador em segundos de um núcleo, user + system;" \
  "$(nproc) núcleos; disco: $(awk -v t="$taxa_do_disco" 'BEGIN {printf "%.0f", 2048 / t}') MiB/s escrevendo 8 GiB em 8 fluxos, dd oflag=direct)"
echo "| servidores | parede | processador dos servidores | por servidor | do controle | da máquina toda | núcleos ocupados | escrito pelos servidores | no disco | descargas do disco | disco ocupado |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for chave in 1 4 16 m1 m16; do
  n=${chave#m}
  rotulo=$n
  [[ $chave == m* ]] && rotulo="$n à mão"
  printf '%s\n' "${gastos[$chave]}" | tr ';' '\n' | awk -v n="$n" -v rotulo="$rotulo" -v p="$(mediana ${tempos[$chave]})" '
    NF { for (i = 1; i <= 7; i++) v[i] = v[i] " " $i; k++ }
    function med(l,   a, m, j, t) { m = split(l, a, " "); for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
        if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }; return a[int((m + 1) / 2)] }
    END { s = med(v[1]); c = med(v[2]); m = med(v[3])
      printf "| %s | %.1f s | %.1f s | %.1f s | %.1f s | %.1f s | %.1f | %.0f MiB | %.0f MiB | %d | %.0f %% |\n",
        rotulo, p, s, s / n, c, m, (s + c) / p, med(v[4]), med(v[5]), med(v[6]), 100 * med(v[7]) / p }'
done
awk -v p="$m1" -v l="${gastos[1]%%;*}" -v c="$(nproc)" -v t="$taxa_do_disco" 'BEGIN {
  split(l, x, " "); u = (x[1] + x[2]) / p
  printf "Um servidor sozinho (na primeira rodada) ocupa %.2f núcleos (servidor e controle); 16 dentro de 2 vezes a sua parede pedem %.1f de %d.\n", u, u * 16 / 2, c
  printf "Escreve %.0f MiB em %.1f s; 16 dentro de 2 vezes pedem %.0f MiB/s do disco, que escreve %.0f MiB/s.\n",
    x[4], p, 16 * x[4] / (2 * p), 2048 / t }'

imprime_resumo "Resumo da frota ($(lscpu | sed -n 's/^Model name: *//p'); máquina compartilhada; um sistema de arquivos por servidor, as imagens no mesmo disco; medianas de $rodadas rodadas, da transferência de $transferencias)"
