#!/usr/bin/env bash
# Makes the demo school in a folder: a drive C: with the web root and an
# SQLCipher database keyed with a password of the demo's own, the settings
# that say so, and an update package (control file, three version scripts,
# web files) made from an installed program.
#
#   scripts/monta-escola-demo.sh OUT INSTALLED_PROGRAM DEMO_DATABASE_TOOL
#
# OUT/unidade-c is drive C:, OUT/atualizatavo.ini the settings, and the
# package is OUT/unidade-c/pacote_tavo_2005.4 (C:\pacote_tavo_2005.4).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$1
installed=$2
tool=$3

drive="$out/unidade-c"
package="$drive/pacote_tavo_2005.4"
rm -rf "$out"
mkdir -p "$drive/inetpub/wwwroot/tavo/bd" "$package"

cp -R "$installed/." "$package/"

# The school as it stands before the update.
cp -R "$top/demo/raiz-web/." "$drive/inetpub/wwwroot/"

# A password of the demo's own, never the shipped one: whoever looks at the
# demo sees how the settings carry it.
password="demo-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
umask 077
cat > "$out/atualizatavo.ini" <<INI
; Demo settings: drive C: is the demo folder, the database is keyed with
; the demo's own password.
[banco]
senha = $password
[unidades]
C = $drive
INI
umask 022
ATUALIZATAVO_CONFIG="$out/atualizatavo.ini" "$tool" "$drive/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb" >/dev/null

# The update package.
cp "$top"/demo/pacote/controle_versao.txt "$top"/demo/pacote/2005.2.txt \
  "$top"/demo/pacote/2005.3.txt "$package/"
iconv -f UTF-8 -t WINDOWS-1252 "$top/demo/pacote/2005.4.utf8" > "$package/2005.4.txt"
cp -R "$top/demo/pacote/Arquivos_Atualizados" "$package/"
mkdir -p "$package/Arquivos_Atualizados/Tavo/Vazia"
