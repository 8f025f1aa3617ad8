#!/usr/bin/env bash
# The package's archive on the control node (deploy/ansible/roles/
# atualiza_tavo/tasks/arquivo_do_pacote.yml), made by ansible-playbook on
# real folders: left to choose, a package of random bytes goes as plain tar
# and one of text as gzip; forced either way it is that one; every archive
# named is whole (it unpacks to the package) and its checksum is its own; a
# second run makes nothing and keeps the choice; an archive removed behind
# its checksum's back, or a choice naming a missing one, is made again.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook >/dev/null || { echo "SKIP: ansible-playbook is missing"; exit 77; }
tmp=$(mktemp -d /tmp/tavo-arquivo-pacote-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

mkdir -p "$tmp/aleatorio/Arquivos_Atualizados" "$tmp/texto/Arquivos_Atualizados"
head -c 3000000 /dev/urandom > "$tmp/aleatorio/Arquivos_Atualizados/foto.jpg"
echo "programa" > "$tmp/aleatorio/AtualizaTavo"
head -c 3000000 < <(yes '<p>Boletim do aluno</p>') > "$tmp/texto/Arquivos_Atualizados/boletim.asp"
echo "programa" > "$tmp/texto/AtualizaTavo"
cat > "$tmp/arquivo.yml" <<'YML'
- name: O arquivo do pacote
  hosts: localhost
  gather_facts: false
  tasks:
    - name: Arquivo do pacote no controlador
      ansible.builtin.include_role:
        name: atualiza_tavo
        tasks_from: arquivo_do_pacote.yml
        public: true
    - name: Qual
      ansible.builtin.debug:
        msg: "@{{ atualiza_tavo_arquivo_local }}|{{ atualiza_tavo_sha }}|{{ atualiza_tavo_arquivo_feito.changed }}"
YML
locais=$tmp/arquivos
# Prints "ARCHIVE|SHA256|CHANGED" for a package and a setting.
arquivo() { # PACOTE COMPRIMIR
  ANSIBLE_ROLES_PATH="$top/deploy/ansible/roles" ANSIBLE_NOCOLOR=1 ANSIBLE_HOME="$tmp/ansible" \
    ANSIBLE_LOCAL_TEMP="$tmp/ansible/local" ansible-playbook -i localhost, -c local "$tmp/arquivo.yml" \
    -e "atualiza_tavo_pacote=$tmp/$1" -e "atualiza_tavo_arquivos_locais=$locais" \
    -e "atualiza_tavo_diarios=$tmp/diarios" -e "atualiza_tavo_comprimir=$2" > "$tmp/saida" 2>&1 ||
    { cat "$tmp/saida" >&2; falha "ansible-playbook for $1 ($2)"; }
  sed -n 's/.*"msg": "@\(.*\)".*/\1/p' "$tmp/saida"
}
# The archive is the package (its files, byte for byte) and the checksum its own.
inteiro() { # ARQUIVO SOMA
  [ "$(sha256sum < "$1" | cut -d' ' -f1)" = "$2" ] || falha "$1: the checksum is not the archive's"
  rm -rf "$tmp/desfeito" && mkdir "$tmp/desfeito"
  tar --extract --auto-compress --directory "$tmp/desfeito" --file "$1" || falha "$1 does not unpack"
  diff -r "$tmp/desfeito" "$tmp/$pacote" >/dev/null || falha "$1 is not the package $pacote"
}

# PACKAGE|SETTING|ENDING OF THE ARCHIVE SENT
while IFS='|' read -r pacote comprimir fim; do
  rm -rf "$locais"
  IFS='|' read -r nome sha mudou <<< "$(arquivo "$pacote" "$comprimir")"
  [[ $nome == *"$fim" && ( $fim == *.gz || $nome != *.gz ) ]] ||
    falha "$pacote ($comprimir): sent $nome, expected an archive ending in $fim"
  [ "$mudou" = True ] || falha "$pacote ($comprimir): the first run made nothing"
  inteiro "$nome" "$sha"
  [ "$(arquivo "$pacote" "$comprimir")" = "$nome|$sha|False" ] ||
    falha "$pacote ($comprimir): the second run did not keep $nome unchanged"
  # The archive gone, its checksum left: made again, the same.
  rm -f "$nome"
  IFS='|' read -r nome2 sha2 mudou <<< "$(arquivo "$pacote" "$comprimir")"
  [ "$nome2|$mudou" = "$nome|True" ] || falha "$pacote ($comprimir): a missing archive was not made again ($nome2, $mudou)"
  inteiro "$nome2" "$sha2"
done <<'CASOS'
aleatorio|auto|.tar
texto|auto|.tar.gz
aleatorio|true|.tar.gz
texto|false|.tar
CASOS

# A choice made, then the other archive forced, then left to choose again:
# the first choice stands, and each archive is whole.
rm -rf "$locais"
IFS='|' read -r escolhido sha _ <<< "$(arquivo aleatorio auto)"
IFS='|' read -r forcado sha_f _ <<< "$(arquivo aleatorio true)"
pacote=aleatorio
[[ $forcado == *.tar.gz ]] || falha "forced compression sent $forcado"
inteiro "$forcado" "$sha_f"
[ "$(arquivo aleatorio auto)" = "$escolhido|$sha|False" ] || falha "the choice did not stand after a forced run"
echo "ok"
