#!/usr/bin/env bash
# The fleet playbook over real SSH against school servers made on this
# machine as network namespaces (tests/frota/frota_comum.sh), each with its
# own school: drive folder, settings, database and password.
#
#   escola-01..03, 08  plain schools at 2005.1.x
#   escola-04          a folder where the package puts tavo\index.asp: the check stops it
#   escola-05          already has the column 2005.3 adds: its second version fails
#   escola-06          already at the package's version
#   escola-07          killed during its update; a run of its own finishes it
#   escola-09          an address nobody answers
#   escola-10          a temporary folder that does not exist: a task of the role fails
#
# Each school's drive is a file system of its own (a loop-mounted image),
# as on a school server, apart from the one Ansible's remote temporary
# folder is on; the odd schools' temporary folder is on that file system
# too, the others' is the server's /tmp.
#
# First --check on the fresh fleet (every drive stays byte-equal), then the
# real run, the killed school again, then a run limited to the healthy
# schools (nothing changes, the summary still holds every school). The
# fleet's HTML report is opened by headless Chromium; its screenshot is
# left in OUT.
#
#   tests/frota/frota_test.sh INSTALLED_PROGRAM DEMO_DATABASE_TOOL OUT
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
installed=$1
tool=$2
out=$3
. "$top/tests/frota/frota_comum.sh"

if ! motivo=$(frota_possivel); then echo "SKIP: $motivo"; exit 77; fi
command -v chromium >/dev/null || { echo "SKIP: chromium is missing"; exit 77; }

tmp=$(mktemp -d /tmp/tavo-frota-XXXXXX)
vigia=""
trava=""
encerra() {
  local s=$?
  [ -n "$vigia" ] && kill "$vigia" 2>/dev/null
  [ -n "$trava" ] && kill "$trava" 2>/dev/null
  frota_encerra
  [ "$s" -eq 0 ] && rm -rf "$tmp"
  [ "$s" -eq 0 ] || echo "work folder kept: $tmp" >&2
  return "$s"
}
trap encerra EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

frota_prepara "$tmp"
frota_ambiente_ansible
export ANSIBLE_FORKS=12

escolas=(escola-01 escola-02 escola-03 escola-04 escola-05 escola-06 escola-07 escola-08 escola-10)
drive() { echo "$tmp/escolas/$1/escola/unidade-c"; }
config() { echo "$tmp/escolas/$1/escola/atualizatavo.ini"; }
temporario() { echo "$tmp/escolas/$1/tmp"; }
banco() { echo "$(drive "$1")/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"; }
backups() { find "$(drive "$1")/inetpub/wwwroot/tavo/bkp_atualizacao" -name 'DADOS_*.zip' 2>/dev/null | wc -l; }
sql() {
  local e=$1; shift
  sqlcipher -batch -noheader "$(banco "$e")" <<SQL | { grep -v '^ok$' || true; }
PRAGMA key = '$(sed -n 's/^senha = //p' "$(config "$e")")';
$*
SQL
}
versao() { sql "$1" "select versao from versao_tavo;"; }
# Every file of a drive (or of one of its folders): name, kind, mode,
# size, contents.
retrato() {
  (cd "$(drive "$1")/${2:-}" && find . -printf '%p %y %m %s\n' | LC_ALL=C sort \
    && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

# The schools, each made by the demo's own script on its own file system;
# one package for all.
for e in "${escolas[@]}"; do
  frota_disco "$tmp/escolas/$e" 256 || { echo "SKIP: this machine cannot loop-mount an image"; exit 77; }
  "$top/scripts/monta-escola-demo.sh" "$tmp/escolas/$e/escola" "$installed" "$tool"
  mkdir "$(temporario "$e")"
done
mv "$(drive escola-01)/pacote_tavo_2005.4" "$tmp/pacote_tavo_2005.4"
for e in "${escolas[@]}"; do rm -rf "$(drive "$e")/pacote_tavo_2005.4"; done
pacote="$tmp/pacote_tavo_2005.4"

rm "$(drive escola-04)/inetpub/wwwroot/tavo/index.asp"
mkdir "$(drive escola-04)/inetpub/wwwroot/tavo/index.asp"
sql escola-05 "ALTER TABLE SEG_usuarios_sistema ADD email varchar (120);" >/dev/null
(cp -R "$pacote" "$(drive escola-06)/temp_atualiza_tavo" \
  && ATUALIZATAVO_CONFIG=$(config escola-06) "$(drive escola-06)/temp_atualiza_tavo/AtualizaTavo" --sem-janela) \
  >/dev/null 2>&1 || falha "escola-06 could not be brought up to date beforehand"
[ "$(versao escola-06)" = "2005.4.x" ] || falha "escola-06 at $(versao escola-06) beforehand"
# escola-07 waits long enough on a lock for the test to kill it there.
sed -i 's/^\[banco\]$/[banco]\nespera_segundos = 120/' "$(config escola-07)"

{
  echo "[escolas]"
  for e in "${escolas[@]}"; do
    frota_servidor "$e"
    echo "$e ansible_host=$FROTA_ENDERECO atualiza_tavo_unidade_c=$(drive "$e") atualiza_tavo_configuracao=$(config "$e")" \
      "$(case $e in
        escola-10) echo "atualiza_tavo_temporario_no_servidor=$tmp/nao-existe" ;;
        escola-0[13579]) echo "atualiza_tavo_temporario_no_servidor=$(temporario "$e")" ;;
      esac)"
  done
  echo "escola-09 ansible_host=$(frota_endereco_livre) atualiza_tavo_unidade_c=/nenhuma"
  echo "[escolas:vars]"
  echo "ansible_port=$FROTA_PORTA"
  echo "ansible_python_interpreter=/usr/bin/python3"
  echo "atualiza_tavo_intervalo=1"
} > "$tmp/escolas.ini"

diarios="$tmp/diarios"
playbook() {
  # One batch: this test wants every school's outcome in one run; the
  # canary and the tolerance are the playbook's defaults for real fleets.
  (cd "$tmp" && frota_no_controle ansible-playbook -i "$tmp/escolas.ini" \
    "$top/deploy/ansible/atualiza_escolas.yml" -e "atualiza_tavo_pacote=$pacote" \
    -e "atualiza_tavo_diarios=$diarios" -e '{"atualiza_tavo_lotes": ["100%"]}' "$@")
}
# The recap's counts of one host: "ok changed unreachable failed".
recap() {
  sed -n "s/^$2 *: ok=\([0-9]*\) *changed=\([0-9]*\) *unreachable=\([0-9]*\) *failed=\([0-9]*\).*/\1 \2 \3 \4/p" "$1"
}
linha() { sed -n "s/^$2: //p" "$1"; }

ensaia=0
"$installed/AtualizaTavo" --ajuda | grep -q -- '--ensaiar' && ensaia=1

# 1. --check on the fresh fleet: the check (and the rehearsal) really
#    run, each school says what would happen, no drive changes.
for e in "${escolas[@]}"; do retrato "$e" > "$tmp/antes-$e"; done
status=0
playbook --check > "$tmp/verificacao.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || falha "--check must fail for the schools that would not be updated"
for e in "${escolas[@]}"; do
  retrato "$e" | cmp -s - "$tmp/antes-$e" || { cat "$tmp/verificacao.log" >&2; falha "--check changed the drive of $e"; }
done
previsao="${diarios}-verificacao/resumo.txt"
[ "$(wc -l < "$previsao")" -eq 10 ] || falha "check summary: $(cat "$previsao")"
for e in escola-01 escola-02 escola-03 escola-07 escola-08; do
  linha "$previsao" "$e" | grep -q '^atualizaria de 2005\.1\.x: versões pendentes 2005\.2, 2005\.3, 2005\.4' \
    || falha "check of $e: $(linha "$previsao" "$e")"
done
linha "$previsao" escola-04 | grep -q '^não atualizado: a verificação impede: .*index\.asp' \
  || falha "check of escola-04: $(linha "$previsao" escola-04)"
linha "$previsao" escola-06 | grep -q '^já estava na versão do pacote (2005\.4\.x)' \
  || falha "check of escola-06: $(linha "$previsao" escola-06)"
linha "$previsao" escola-09 | grep -q '^inacessível: ' || falha "check of escola-09: $(linha "$previsao" escola-09)"
linha "$previsao" escola-10 | grep -q '^falha do Ansible na tarefa ' || falha "check of escola-10: $(linha "$previsao" escola-10)"
if [ "$ensaia" = 1 ]; then
  linha "$previsao" escola-05 | grep -q '^não atualizado: o ensaio falhou na versão 2005\.3: ' \
    || falha "rehearsal of escola-05: $(linha "$previsao" escola-05)"
else
  linha "$previsao" escola-05 | grep -q '^atualizaria de 2005\.1\.x: .*sem ensaio' \
    || falha "check of escola-05 without rehearsal: $(linha "$previsao" escola-05)"
  grep -q 'sem ensaio' "$tmp/verificacao.log" || falha "the output does not say the rehearsal is not there"
fi
[ ! -e "$diarios/resumo.txt" ] || falha "--check wrote the real runs' summary"

# 2. The real run. escola-07 is stopped as soon as its update starts, a
#    write lock is taken on its database, and once it waits there it is
#    killed.
mkfifo "$tmp/trava.fifo"
programa07="$(drive escola-07)/temp_atualiza_tavo/AtualizaTavo --sem-janela"
journal07="$(drive escola-07)/inetpub/wwwroot/tavo/bkp_atualizacao/atualizacao.log"
# The watcher looks for the program until the playbook ends (a loaded
# machine may take minutes to reach escola-07), within a bound of its own.
(
  limite=$((SECONDS + 1200))
  while ((SECONDS < limite)) && [ ! -e "$tmp/playbook.fim" ]; do
    pid=$(pgrep -f -x "$programa07" | head -n1 || true)
    [ -n "$pid" ] && break
    sleep 0.01
  done
  [ -n "$pid" ] || exit 1
  kill -STOP "$pid"
  sqlcipher "$(banco escola-07)" < "$tmp/trava.fifo" > /dev/null 2>&1 &
  echo $! > "$tmp/trava.pid"
  exec 9> "$tmp/trava.fifo"
  printf "PRAGMA key = '%s';\nBEGIN IMMEDIATE;\nselect count(*) from versao_tavo;\n" \
    "$(sed -n 's/^senha = //p' "$(config escola-07)")" >&9
  sleep 0.5
  kill -CONT "$pid"
  for ((i = 0; i < 600; i++)); do
    grep -q 'andamento: Aguarde! Atualizando o banco de dados' "$journal07" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  kill -9 "$pid"
  echo "$pid" > "$tmp/morto"
  exec 9>&-
) &
vigia=$!
before06=$(retrato escola-06 inetpub)
status=0
playbook > "$tmp/primeira.log" 2>&1 || status=$?
touch "$tmp/playbook.fim"
wait "$vigia" || true
vigia=""
[ -s "$tmp/morto" ] || { cat "$tmp/primeira.log" >&2; falha "escola-07's update was never seen to kill"; }
[ "$status" -ne 0 ] || falha "schools that were not updated must fail the playbook"
resumo="$diarios/resumo.txt"
[ "$(wc -l < "$resumo")" -eq 10 ] || falha "summary: $(cat "$resumo")"

web_ok() { cmp -s "$pacote/Arquivos_Atualizados/Tavo/index.asp" "$(drive "$1")/inetpub/wwwroot/tavo/index.asp"; }
for e in escola-01 escola-02 escola-03 escola-08; do
  [ "$(versao "$e")" = "2005.4.x" ] || falha "$e at $(versao "$e")"
  web_ok "$e" || falha "$e: web file not copied"
  [ "$(backups "$e")" -eq 1 ] || falha "$e: $(backups "$e") backups"
  grep -q ' fim: situação 0 (sucesso)$' "$diarios/$e/atualizacao.log" || falha "$e: journal without the outcome"
  grep -qF "$(sed -n 's/^senha = //p' "$(config "$e")")" "$diarios/$e/atualizacao.log" && falha "$e: password in the journal"
  linha "$resumo" "$e" | grep -qx 'atualizado de 2005\.1\.x para 2005\.4\.x ([0-9/]* [0-9:]*)' \
    || falha "summary of $e: $(linha "$resumo" "$e")"
  read -r ok changed unreachable failed <<< "$(recap "$tmp/primeira.log" "$e")"
  [ "$changed" -gt 0 ] && [ "$unreachable" -eq 0 ] && [ "$failed" -eq 0 ] || falha "recap of $e: $(recap "$tmp/primeira.log" "$e")"
done

[ "$(versao escola-04)" = "2005.1.x" ] || falha "escola-04 at $(versao escola-04)"
[ -d "$(drive escola-04)/inetpub/wwwroot/tavo/index.asp" ] || falha "escola-04's web root changed"
[ "$(backups escola-04)" -eq 0 ] || falha "escola-04 was backed up"
linha "$resumo" escola-04 | grep -q '^não atualizado: a verificação impede: .*index\.asp' \
  || falha "summary of escola-04: $(linha "$resumo" escola-04)"
grep -q 'escola-04: não atualizado' "$tmp/primeira.log" || falha "no result line for escola-04 in the output"

if [ "$ensaia" = 1 ]; then
  [ "$(versao escola-05)" = "2005.1.x" ] || falha "escola-05 at $(versao escola-05) after a failed rehearsal"
  [ "$(backups escola-05)" -eq 0 ] || falha "escola-05 was backed up after a failed rehearsal"
  linha "$resumo" escola-05 | grep -q '^não atualizado: o ensaio falhou na versão 2005\.3: ' \
    || falha "summary of escola-05: $(linha "$resumo" escola-05)"
else
  [ "$(versao escola-05)" = "2005.2.x" ] || falha "escola-05 at $(versao escola-05)"
  [ "$(backups escola-05)" -eq 1 ] || falha "escola-05: $(backups escola-05) backups"
  grep -q ' fim: situação 1 (relatório de erros)$' "$diarios/escola-05/atualizacao.log" || falha "escola-05: journal"
  linha "$resumo" escola-05 | grep -q '^falhou na versão 2005\.3 (ficou em 2005\.2\.x): .*email' \
    || falha "summary of escola-05: $(linha "$resumo" escola-05)"
  grep -q 'ERRO AO REALIZAR AS ALTERAÇÕES DA VERSÃO 2005.3' "$tmp/primeira.log" || falha "escola-05's report is not shown"
fi

[ "$(retrato escola-06 inetpub)" = "$before06" ] || falha "escola-06's web root or backups changed"
[ "$(backups escola-06)" -eq 1 ] || falha "escola-06 was backed up again"
linha "$resumo" escola-06 | grep -q '^já estava na versão do pacote (2005\.4\.x)' \
  || falha "summary of escola-06: $(linha "$resumo" escola-06)"
read -r ok changed unreachable failed <<< "$(recap "$tmp/primeira.log" escola-06)"
[ "$failed" -eq 0 ] || falha "recap of escola-06: $(recap "$tmp/primeira.log" escola-06)"

linha "$resumo" escola-07 | grep -q '^interrompido durante a atualização' \
  || falha "summary of escola-07: $(linha "$resumo" escola-07)"
[ "$(backups escola-07)" -eq 1 ] || falha "escola-07 was killed before its backup"

linha "$resumo" escola-09 | grep -q '^inacessível: .*' || falha "summary of escola-09: $(linha "$resumo" escola-09)"
[ "$(recap "$tmp/primeira.log" escola-09 | cut -d' ' -f3)" = 1 ] || falha "recap of escola-09: $(recap "$tmp/primeira.log" escola-09)"
linha "$resumo" escola-10 | grep -q '^falha do Ansible na tarefa «Pasta temporária no servidor»: ' \
  || falha "summary of escola-10: $(linha "$resumo" escola-10)"
[ "$(versao escola-10)" = "2005.1.x" ] || falha "escola-10 at $(versao escola-10)"
for e in escola-04 escola-05 escola-07 escola-10; do
  [ "$(recap "$tmp/primeira.log" "$e" | cut -d' ' -f4)" = 1 ] || falha "recap of $e: $(recap "$tmp/primeira.log" "$e")"
done

# 3. The killed school, again on its own: the run finishes it.
kill "$(cat "$tmp/trava.pid")" 2>/dev/null || true
playbook --limit escola-07 > "$tmp/segunda.log" 2>&1 || { cat "$tmp/segunda.log" >&2; falha "re-run of escola-07"; }
[ "$(versao escola-07)" = "2005.4.x" ] || falha "escola-07 at $(versao escola-07) after its re-run"
web_ok escola-07 || falha "escola-07: web file not copied"
linha "$resumo" escola-07 | grep -q '^atualizado de 2005\.1\.x para 2005\.4\.x' \
  || falha "summary of escola-07 after its re-run: $(linha "$resumo" escola-07)"
[ "$(wc -l < "$resumo")" -eq 10 ] || falha "summary after --limit: $(cat "$resumo")"

# 4. The healthy schools again: nothing changes anywhere, and the summary
#    still holds every school, the others with their earlier results.
cp "$resumo" "$tmp/resumo-antes"
for e in "${escolas[@]}"; do retrato "$e" > "$tmp/antes-$e"; done
playbook --limit 'escola-01,escola-02,escola-03,escola-06,escola-07,escola-08' > "$tmp/terceira.log" 2>&1 \
  || { cat "$tmp/terceira.log" >&2; falha "the healthy schools' second run"; }
for e in escola-01 escola-02 escola-03 escola-06 escola-07 escola-08; do
  [ "$(recap "$tmp/terceira.log" "$e" | cut -d' ' -f2)" = 0 ] || falha "second run changed $e: $(recap "$tmp/terceira.log" "$e")"
  linha "$resumo" "$e" | grep -q '^já estava na versão do pacote (2005\.4\.x)' || falha "summary of $e: $(linha "$resumo" "$e")"
done
for e in "${escolas[@]}"; do
  retrato "$e" | cmp -s - "$tmp/antes-$e" || falha "the second run changed the drive of $e"
done
for e in escola-04 escola-05 escola-09 escola-10; do
  [ "$(linha "$resumo" "$e")" = "$(linha "$tmp/resumo-antes" "$e")" ] || falha "--limit lost the result of $e"
done

# 5. The report as a browser shows it: one row per school, its result.
relatorio="$diarios/relatorio.html"
grep -qi '<script' "$relatorio" && falha "the report holds a script"
mkdir -p "$out"
chromium_=(frota_no_controle chromium --headless --no-sandbox --disable-gpu --no-first-run
  --disable-background-networking --disable-component-update --user-data-dir="$tmp/chromium"
  --window-size=1280,1000)
"${chromium_[@]}" --screenshot="$out/relatorio.png" "file://$relatorio" > "$tmp/chromium.log" 2>&1 \
  || { cat "$tmp/chromium.log" >&2; falha "chromium could not take the screenshot"; }
[ -s "$out/relatorio.png" ] || falha "no screenshot"
"${chromium_[@]}" --dump-dom "file://$relatorio" > "$tmp/dom.html" 2> "$tmp/chromium.log" \
  || { cat "$tmp/chromium.log" >&2; falha "chromium could not read the report"; }
[ "$(grep -c '<tr class="[a-z_]*" data-servidor=' "$tmp/dom.html")" -eq 10 ] || falha "rows: $(grep -c '<tr class' "$tmp/dom.html")"
grep -q '<svg' "$tmp/dom.html" || falha "no picture in the report"
esperado=(escola-01:em_dia escola-02:em_dia escola-03:em_dia escola-04:impedido escola-06:em_dia
  escola-07:em_dia escola-08:em_dia escola-09:inacessivel escola-10:falha_ansible)
if [ "$ensaia" = 1 ]; then esperado+=(escola-05:ensaio_falhou); else esperado+=(escola-05:falhou); fi
for par in "${esperado[@]}"; do
  grep -q "data-servidor=\"${par%%:*}\" data-classe=\"${par#*:}\"" "$tmp/dom.html" \
    || falha "report row of ${par%%:*} is not ${par#*:}"
done
# A school that ran an update links its journal; one stopped by the
# rehearsal wrote none.
if [ "$ensaia" = 1 ]; then com_diario=escola-01; else com_diario=escola-05; fi
grep -q "<a href=\"$com_diario/atualizacao.log\">" "$tmp/dom.html" || falha "no journal link for $com_diario"
echo "frota: ok"
