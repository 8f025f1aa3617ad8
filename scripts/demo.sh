#!/usr/bin/env bash
# Installs what is missing, builds, installs the program into a package
# folder, and runs a whole update on a demo school: a drive folder with a
# web root and an SQLCipher database made by the demo database tool, and an
# update package with a control file, three version scripts and the web
# files. Opens the window when there is a display, runs unattended
# otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

out="$top/build/demo"
drive="$out/unidade-c"            # the demo's drive C:
package="$drive/pacote_tavo_2005.4"  # C:\pacote_tavo_2005.4
rm -rf "$out"
mkdir -p "$drive/inetpub/wwwroot" "$package"

cmake --install build --prefix "$package" >/dev/null

# The school as it stands before the update.
cp -R demo/raiz-web/. "$drive/inetpub/wwwroot/"
mkdir -p "$drive/inetpub/wwwroot/tavo/bd"
cat > "$out/atualizatavo.ini" <<INI
; Demo settings: drive C: is the demo folder. The database password keeps
; its shipped default.
[unidades]
C = $drive
INI
export ATUALIZATAVO_CONFIG="$out/atualizatavo.ini"
build/tools/tavo-banco-demo "$drive/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"

# The update package.
cp demo/pacote/controle_versao.txt demo/pacote/2005.2.txt demo/pacote/2005.3.txt "$package/"
iconv -f UTF-8 -t WINDOWS-1252 demo/pacote/2005.4.utf8 > "$package/2005.4.txt"
cp -R demo/pacote/Arquivos_Atualizados "$package/"
mkdir -p "$package/Arquivos_Atualizados/Tavo/Vazia"

echo "Demo package: $package (C:\\pacote_tavo_2005.4)" >&2
status=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  (cd "$package" && ./AtualizaTavo) || status=$?
else
  echo "No display: running unattended (--sem-janela)." >&2
  (cd "$package" && ./AtualizaTavo --sem-janela) || status=$?
fi

cat >&2 <<MSG

Exit status: $status (0 success, 1 error report, 2 ended by a failure message)
Look at the result:
  web root:  $drive/inetpub/wwwroot/tavo
  backup:    $drive/inetpub/wwwroot/tavo/bkp_atualizacao   (unzip -l <archive>)
  database:  sqlcipher $drive/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb
             then PRAGMA key = '<the configured password>';
             select * from versao_tavo; select * from AVE_AVISO;
Run it again with: ATUALIZATAVO_CONFIG=$out/atualizatavo.ini $package/AtualizaTavo
MSG
exit "$status"
