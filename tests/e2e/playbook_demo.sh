#!/usr/bin/env bash
# The fleet playbook against this machine (a local connection) on the demo
# school, its settings given in the inventory: a first run while another
# update holds the database's lock, which must check, stop before updating
# and say so; a run that updates; a run with nothing left to do, which
# changes nothing.
#
#   tests/e2e/playbook_demo.sh INSTALLED_PROGRAM DEMO_DATABASE_TOOL
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
installed=$1
tool=$2

tmp=$(mktemp -d /tmp/tavo-playbook-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

"$top/scripts/monta-escola-demo.sh" "$tmp/escola" "$installed" "$tool"
drive="$tmp/escola/unidade-c"
config="$tmp/escola/atualizatavo.ini"
database="$drive/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"
password=$(sed -n 's/^senha = //p' "$config")

versao() {
  sqlcipher -batch -noheader "$database" <<SQL | grep -v '^ok$'
PRAGMA key = '$password';
select versao from versao_tavo;
SQL
}

# Ansible keeps its own files under the test's folder, not in the home.
export ANSIBLE_HOME="$tmp/ansible" ANSIBLE_LOCAL_TEMP="$tmp/ansible/local" \
  ANSIBLE_REMOTE_TEMP="$tmp/ansible/remote" ANSIBLE_NOCOLOR=1 \
  ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=auto_silent
# The school's own settings come from the inventory, as on a real fleet.
cat > "$tmp/escolas.ini" <<INI
localhost ansible_connection=local atualiza_tavo_unidade_c=$drive atualiza_tavo_configuracao=$config
INI
playbook=(ansible-playbook -i "$tmp/escolas.ini" "$top/deploy/ansible/atualiza_escolas.yml"
  -e "atualiza_tavo_pacote=$drive/pacote_tavo_2005.4" -e "atualiza_tavo_diarios=$tmp/diarios")
journal="$tmp/diarios/localhost/atualizacao.log"

[ "$(versao)" = "2005.1.x" ] || falha "demo database at $(versao)"

# 1. Another update holds the lock: the check stops it, nothing changes,
#    the host ends failed and the summary says why.
before=$(sha256sum "$database")
status=0
flock -o "$database.lock" "${playbook[@]}" > "$tmp/primeira.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || falha "a host that was not updated must fail the playbook"
grep -q '^localhost: não atualizado: a verificação impede: Outra atualização deste banco está em andamento' \
  "$tmp/diarios/resumo.txt" || falha "summary: $(cat "$tmp/diarios/resumo.txt")"
grep -q '\[impede\] Outra atualização deste banco está em andamento' "$tmp/primeira.log" \
  || { cat "$tmp/primeira.log" >&2; falha "the reason is not reported"; }
[ "$(sha256sum "$database")" = "$before" ] || falha "database changed"
[ ! -e "$journal" ] || falha "an update ran"

# 2. Check passes, update runs, journal comes back.
status=0
"${playbook[@]}" > "$tmp/segunda.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/segunda.log" >&2; falha "second run status $status"; }
[ "$(versao)" = "2005.4.x" ] || falha "database at $(versao) after the update"
cmp -s "$top/demo/pacote/Arquivos_Atualizados/Tavo/index.asp" \
  "$drive/inetpub/wwwroot/tavo/index.asp" || falha "web file not copied"
grep -q ' início: AtualizaTavo 1.00 (sem janela), pasta do programa C:\\temp_atualiza_tavo$' "$journal" \
  || falha "journal without the run's start"
grep -q ' fim: situação 0 (sucesso)$' "$journal" || falha "journal without the outcome"
grep -qF "$password" "$journal" && falha "password in the journal"
grep -qx 'localhost: atualizado de 2005\.1\.x para 2005\.4\.x ([0-9/]* [0-9:]*)' "$tmp/diarios/resumo.txt" \
  || falha "summary: $(cat "$tmp/diarios/resumo.txt")"
grep -q '"localhost: atualizado de 2005.1.x para 2005.4.x"' "$tmp/segunda.log" || falha "no per-host report"

# 3. Nothing left to do: nothing changes, no new backup.
backups=$(ls "$drive/inetpub/wwwroot/tavo/bkp_atualizacao" | grep -c '^DADOS_')
"${playbook[@]}" > "$tmp/terceira.log" 2>&1 || { cat "$tmp/terceira.log" >&2; falha "third run"; }
grep -q '^localhost *: ok=[0-9]* *changed=0 .*failed=0' "$tmp/terceira.log" \
  || { cat "$tmp/terceira.log" >&2; falha "a run with nothing pending changed something"; }
[ "$(ls "$drive/inetpub/wwwroot/tavo/bkp_atualizacao" | grep -c '^DADOS_')" -eq "$backups" ] \
  || falha "a run with nothing pending made a backup"
grep -q '^localhost: já estava na versão do pacote (2005\.4\.x)' "$tmp/diarios/resumo.txt" \
  || falha "summary: $(cat "$tmp/diarios/resumo.txt")"
echo "playbook: ok"
