#!/usr/bin/env bash
# The role's update job (deploy/ansible/roles/atualiza_tavo/action_plugins/
# atualiza_tavo_atualiza.py, files/executa.sh), run by ansible-playbook
# over a local connection against a stand-in program that behaves as asked,
# table of cases:
#   - a whole run: each run's output as the command module gives it (the
#     update's progress cut to its last lines), the journal brought back
#     byte for byte, the folders given removed, the job's folder gone;
#   - a rehearsal that fails: no update, no journal brought back;
#   - under --check: the rehearsal only;
#   - an update past its time: killed with everything it started (a
#     process of its own left running in the background included), told as
#     interrupted.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook >/dev/null || { echo "SKIP: ansible-playbook is missing"; exit 77; }
tmp=$(mktemp -d /tmp/tavo-atualiza-XXXXXX)
encerra() {
  pkill -KILL -f "tavo-atualiza-marca-$$" 2>/dev/null || true
  rm -rf "$tmp"
}
trap encerra EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

# The stand-in: --ajuda names --ensaiar; --ensaiar ends with $tmp/ensaio's
# status; --sem-janela writes a report, ten progress lines and the journal
# (with accents and a byte that is not UTF-8), or, when $tmp/trava exists,
# starts a process of its own and waits forever; --verificar tells the
# version.
cat > "$tmp/AtualizaTavo" <<EOF
#!/bin/bash
case "\$1" in
  --ajuda) echo "--verificar --ensaiar --sem-janela" ;;
  --ensaiar) echo ">>>> ENSAIO"; exit "\$(cat "$tmp/ensaio")" ;;
  --sem-janela)
    if [ -e "$tmp/trava" ]; then
      bash -c 'exec -a tavo-atualiza-marca-$$ sleep 600' &
      echo \$! > "$tmp/filho"
      exec -a tavo-atualiza-marca-$$ sleep 600
    fi
    echo "relatório: tudo certo"
    for i in \$(seq 1 10); do echo "andamento \$i" >&2; done
    printf 'início: atualização\nfim: situação 0 (sucesso)\n\377\n' >> "$tmp/servidor/atualizacao.log" ;;
  --verificar) echo "[ok] Versão instalada: 2005.4.x." ;;
esac
EOF
chmod +x "$tmp/AtualizaTavo"
cat > "$tmp/roda.yml" <<'YML'
- name: O trabalho de atualização
  hosts: localhost
  gather_facts: false
  tasks:
    - name: Ensaia, atualiza e verifica de novo
      atualiza_tavo_atualiza:
        programa: "{{ programa }}"
        ensaiar: true
        atualizar: "{{ not ansible_check_mode }}"
        tempo_maximo: "{{ tempo }}"
        intervalo: 1
        diario: "{{ diario }}"
        diario_local: "{{ diario_local }}"
        remover: ["{{ remover }}"]
      check_mode: false
      register: resultado
    - name: Guarda o resultado
      ansible.builtin.copy:
        content: "{{ resultado | to_json }}"
        dest: "{{ saida }}"
        mode: "0644"
      check_mode: false
YML
# A value of the result, by a Python expression on r.
valor() { python3 -c "import json, sys; r = json.load(open(sys.argv[1])); print($1)" "$tmp/resultado.json"; }

while IFS='|' read -r caso ensaio tempo opcao esperado; do
  rm -rf "$tmp/servidor" "$tmp/controle" "$tmp/remover" "$tmp/trava" "$tmp/resultado.json"
  mkdir -p "$tmp/servidor" "$tmp/remover/dentro"
  printf 'antes\n' > "$tmp/servidor/atualizacao.log"
  echo "$ensaio" > "$tmp/ensaio"
  [ "$caso" != "past its time" ] || touch "$tmp/trava"
  rm -rf "$tmp/tmp" && mkdir "$tmp/tmp"
  TMPDIR="$tmp/tmp" ANSIBLE_ACTION_PLUGINS="$top/deploy/ansible/roles/atualiza_tavo/action_plugins" ANSIBLE_NOCOLOR=1 \
    ANSIBLE_HOME="$tmp/ansible" ANSIBLE_LOCAL_TEMP="$tmp/ansible/local" ANSIBLE_PYTHON_INTERPRETER=auto_silent \
    ansible-playbook -i localhost, -c local "$tmp/roda.yml" $opcao -e "programa=$tmp/AtualizaTavo" -e "tempo=$tempo" \
    -e "diario=$tmp/servidor/atualizacao.log" -e "diario_local=$tmp/controle/atualizacao.log" \
    -e "remover=$tmp/remover" -e "saida=$tmp/resultado.json" > "$tmp/saida.log" 2>&1 \
    || { cat "$tmp/saida.log" >&2; falha "$caso: the playbook failed"; }
  [ "$(valor 'sorted(k for k in ("ajuda", "ensaio", "atualizacao", "depois") if k in r)')" = "$esperado" ] \
    || falha "$caso: runs $(valor 'sorted(k for k in ("ajuda", "ensaio", "atualizacao", "depois") if k in r)')"
  [ ! -e "$tmp/remover" ] || falha "$caso: the folder to remove is still there"
  [ -z "$(ls -A "$tmp/tmp")" ] || falha "$caso: the job's folder was left behind: $(ls -A "$tmp/tmp")"
  [ "$(valor 'r["ensaio"]["stdout_lines"]')" = "['>>>> ENSAIO']" ] || falha "$caso: rehearsal's output"
  [ "$(valor 'r["ensaio"]["rc"]')" = "$ensaio" ] || falha "$caso: rehearsal's status"
  case $caso in
    whole)
      [ "$(valor 'r["changed"]')" = True ] || falha "$caso: not changed"
      [ "$(valor 'r["atualizacao"]["rc"]')" = 0 ] || falha "$caso: status $(valor 'r["atualizacao"]["rc"]')"
      [ "$(valor 'r["atualizacao"]["stdout_lines"]')" = "['relatório: tudo certo']" ] || falha "$caso: report"
      [ "$(valor 'r["atualizacao"]["stderr_lines"]')" = "['andamento 8', 'andamento 9', 'andamento 10']" ] \
        || falha "$caso: progress $(valor 'r["atualizacao"]["stderr_lines"]')"
      valor 'r["atualizacao"]["delta"]' | grep -qx '[0-9]*:[0-9][0-9]:[0-9][0-9]\(\.[0-9]*\)\?' \
        || falha "$caso: delta $(valor 'r["atualizacao"]["delta"]')"
      [ "$(valor 'r["depois"]["stdout"]')" = "[ok] Versão instalada: 2005.4.x." ] || falha "$caso: check after"
      cmp -s "$tmp/servidor/atualizacao.log" "$tmp/controle/atualizacao.log" || falha "$caso: journal differs" ;;
    "rehearsal fails" | "under --check")
      [ "$(valor 'r["changed"]')" = False ] || falha "$caso: changed"
      [ ! -e "$tmp/controle/atualizacao.log" ] || falha "$caso: a journal was brought back"
      [ "$(cat "$tmp/servidor/atualizacao.log")" = antes ] || falha "$caso: the program updated" ;;
    "past its time")
      [ "$(valor 'r["atualizacao"]["rc"]')" -ne 0 ] || falha "$caso: status 0"
      for ((i = 0; i < 100; i++)); do pgrep -f "tavo-atualiza-marca-$$" >/dev/null || break; sleep 0.1; done
      pgrep -f "tavo-atualiza-marca-$$" >/dev/null && falha "$caso: the program or its own process still runs"
      [ -s "$tmp/filho" ] || falha "$caso: the program's own process never started" ;;
  esac
done <<CASOS
whole|0|600||['ajuda', 'atualizacao', 'depois', 'ensaio']
rehearsal fails|1|600||['ajuda', 'ensaio']
under --check|0|600|--check|['ajuda', 'ensaio']
past its time|0|3||['ajuda', 'atualizacao', 'ensaio']
CASOS
echo "atualiza: ok"
