#!/usr/bin/env bash
# The role's unpacking on a server (deploy/ansible/roles/atualiza_tavo/
# files/desempacota.py) on real archives and folders: an archive that
# arrives whole replaces the package folder and writes the mark; one that
# differs from its checksum, one cut off on the way (a dropped connection)
# and one tar cannot unpack leave the old package folder as it was, no
# mark and nothing beside it, and say why; the same where the server has no
# openssl to hash it.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
script="$top/deploy/ansible/roles/atualiza_tavo/files/desempacota.py"
tmp=$(mktemp -d /tmp/tavo-desempacota-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

# A package of some size (several of the script's blocks), as plain tar
# and gzip-compressed.
mkdir -p "$tmp/pacote/Arquivos_Atualizados/Tavo"
head -c 5000000 /dev/urandom > "$tmp/pacote/Arquivos_Atualizados/Tavo/grande.pdf"
echo "novo" > "$tmp/pacote/Arquivos_Atualizados/Tavo/index.asp"
echo "programa" > "$tmp/pacote/AtualizaTavo"
tar --create --directory "$tmp/pacote" --file "$tmp/pacote.tar" .
gzip -1 -c "$tmp/pacote.tar" > "$tmp/pacote.tar.gz"
soma() { sha256sum < "$1" | cut -d' ' -f1; }

destino="$tmp/unidade-c/temp_atualiza_tavo"
marca="$destino/.pacote-x"
antigo() {
  rm -rf "$tmp/unidade-c"
  mkdir -p "$destino"
  echo "antigo" > "$destino/controle_versao.txt"
}
# The old package folder as it was, no mark, nothing left beside it.
intacto() {
  [ "$(ls -A "$destino")" = "controle_versao.txt" ] || falha "$1: the old package folder changed: $(ls -A "$destino")"
  [ "$(ls -A "$tmp/unidade-c")" = "temp_atualiza_tavo" ] || falha "$1: left beside it: $(ls -A "$tmp/unidade-c")"
}
roda() { # ARQUIVO COMPRIMIDO SOMA [stdin]
  env ARQUIVO="$1" COMPRIMIDO="$2" SOMA="$3" DESTINO="$destino" MARCA="$marca" python3 "$script"
}

# Whole, from a file and from standard input, plain and compressed.
for caso in "pacote.tar 0 arquivo" "pacote.tar.gz 1 arquivo" "pacote.tar 0 entrada" "pacote.tar.gz 1 entrada"; do
  read -r nome comprimido origem <<< "$caso"
  antigo
  cp "$tmp/$nome" "$tmp/recebido"
  if [ "$origem" = arquivo ]; then
    roda "$tmp/recebido" "$comprimido" "$(soma "$tmp/$nome")" || falha "$caso: failed"
    [ ! -e "$tmp/recebido" ] || falha "$caso: the archive was not removed once unpacked"
  else
    roda - "$comprimido" "$(soma "$tmp/$nome")" < "$tmp/recebido" || falha "$caso: failed"
  fi
  diff -r "$tmp/pacote" "$destino" --exclude=.pacote-x >/dev/null || falha "$caso: unpacked folder differs from the package"
  [ ! -e "$destino/controle_versao.txt" ] || falha "$caso: the old package's files are still there"
  [ "$(cat "$marca")" = "$(soma "$tmp/$nome")" ] || falha "$caso: mark"
  [ "$(ls -A "$tmp/unidade-c")" = "temp_atualiza_tavo" ] || falha "$caso: left beside it: $(ls -A "$tmp/unidade-c")"
done

# What must leave the old package alone, and the message that says why.
head -c 3000000 "$tmp/pacote.tar" > "$tmp/cortado.tar"
printf 'isto não é um tar\n' > "$tmp/lixo.tar"
outra=$(printf 'x' | sha256sum | cut -d' ' -f1)
while IFS='|' read -r caso arquivo comprimido soma mensagem; do
  antigo
  status=0
  roda - "$comprimido" "$soma" < "$arquivo" 2> "$tmp/erro" || status=$?
  [ "$status" -ne 0 ] || falha "$caso: succeeded"
  grep -q "$mensagem" "$tmp/erro" || falha "$caso: message: $(cat "$tmp/erro")"
  intacto "$caso"
done <<CASOS
another checksum|$tmp/pacote.tar|0|$outra|SHA-256 não confere
cut off on the way|$tmp/cortado.tar|0|$(soma "$tmp/pacote.tar")|SHA-256 não confere
not an archive, its own checksum|$tmp/lixo.tar|0|$(soma "$tmp/lixo.tar")|o tar não pôde desempacotar
compressed, read as plain|$tmp/pacote.tar.gz|0|$(soma "$tmp/pacote.tar.gz")|o tar não pôde desempacotar
CASOS
# A server without openssl: sha256sum checks the archive instead, with the
# same outcomes.
mkdir "$tmp/sem-openssl"
for f in env tar tee sha256sum; do ln -s "$(command -v "$f")" "$tmp/sem-openssl/$f"; done
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$tmp/sem-openssl/python3"
while IFS='|' read -r caso soma_dada sucesso; do
  antigo
  status=0
  PATH="$tmp/sem-openssl" roda - 0 "$soma_dada" < "$tmp/pacote.tar" 2> "$tmp/erro" || status=$?
  if [ "$sucesso" = 1 ]; then
    [ "$status" -eq 0 ] || falha "without openssl, $caso: $(cat "$tmp/erro")"
    diff -r "$tmp/pacote" "$destino" --exclude=.pacote-x >/dev/null || falha "without openssl, $caso: unpacked folder differs"
  else
    [ "$status" -ne 0 ] && grep -q "SHA-256 não confere" "$tmp/erro" || falha "without openssl, $caso: $(cat "$tmp/erro")"
    intacto "without openssl, $caso"
  fi
done <<CASOS
whole|$(soma "$tmp/pacote.tar")|1
another checksum|$outra|0
CASOS
echo "desempacota: ok"
