#!/usr/bin/env bash
# The fleet playbook against this machine (-i localhost, -c local) on the
# demo school: a first run that checks and updates, then a run while
# another update holds the database's lock, which must check, stop before
# updating, and say so per host.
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
playbook=(ansible-playbook -i localhost, -c local "$top/deploy/ansible/atualiza_escolas.yml"
  -e "pacote=$drive/pacote_tavo_2005.4" -e "unidade_c=$drive" -e "configuracao=$config"
  -e "diarios=$tmp/diarios")

[ "$(versao)" = "2005.1.x" ] || falha "demo database at $(versao)"

# 1. Check passes, update runs, journal comes back.
status=0
"${playbook[@]}" > "$tmp/primeira.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/primeira.log" >&2; falha "first run status $status"; }
[ "$(versao)" = "2005.4.x" ] || falha "database at $(versao) after the update"
cmp -s "$top/demo/pacote/Arquivos_Atualizados/Tavo/index.asp" \
  "$drive/inetpub/wwwroot/tavo/index.asp" || falha "web file not copied"
journal="$tmp/diarios/localhost/atualizacao.log"
grep -q ' início: AtualizaTavo 1.00 (sem janela), pasta do programa C:\\temp_atualiza_tavo$' "$journal" \
  || falha "journal without the run's start"
grep -q ' fim: situação 0 (sucesso)$' "$journal" || falha "journal without the outcome"
grep -qF "$password" "$journal" && falha "password in the journal"
grep -qx 'localhost: atualizado' "$tmp/diarios/resumo.txt" || falha "summary: $(cat "$tmp/diarios/resumo.txt")"
grep -q 'localhost: atualizado' "$tmp/primeira.log" || falha "no per-host report"

# 2. Another update holds the lock: the check stops it, nothing changes,
#    the host ends failed and the summary says why.
before=$(sha256sum "$database")
runs=$(grep -c ' início: ' "$journal")
status=0
flock -o "$database.lock" "${playbook[@]}" > "$tmp/segunda.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || falha "a host that was not updated must fail the playbook"
grep -qx 'localhost: não atualizado: a verificação deu 1' "$tmp/diarios/resumo.txt" \
  || falha "summary: $(cat "$tmp/diarios/resumo.txt")"
grep -q '\[impede\] Outra atualização deste banco está em andamento' "$tmp/segunda.log" \
  || { cat "$tmp/segunda.log" >&2; falha "the reason is not reported"; }
[ "$(sha256sum "$database")" = "$before" ] || falha "database changed"
[ "$(grep -c ' início: ' "$journal")" -eq "$runs" ] || falha "an update ran"
echo "playbook: ok"
