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

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

out="$top/build/demo"
installed="$top/build/demo-instalado"
rm -rf "$installed"
cmake --install build --prefix "$installed" >/dev/null
scripts/monta-escola-demo.sh "$out" "$installed" build/tools/tavo-banco-demo

drive="$out/unidade-c"               # the demo's drive C:
package="$drive/pacote_tavo_2005.4"  # C:\pacote_tavo_2005.4
database="$drive/inetpub/wwwroot/tavo/bd/QUEL_DAT.mdb"
export ATUALIZATAVO_CONFIG="$out/atualizatavo.ini"

echo "Demo package: $package (C:\\pacote_tavo_2005.4)" >&2
echo "Check first (changes nothing):" >&2
"$package/AtualizaTavo" --verificar >&2 || true

status=0
option=()
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  (cd "$package" && ./AtualizaTavo) || status=$?
else
  echo "No display: running unattended (--sem-janela)." >&2
  option=(--sem-janela)
  (cd "$package" && ./AtualizaTavo --sem-janela) || status=$?
fi

cat >&2 <<MSG

Exit status: $status (0 success, 1 error report, 2 ended by a failure message)
Look at the result:
  web root:  $drive/inetpub/wwwroot/tavo
  backup:    $drive/inetpub/wwwroot/tavo/bkp_atualizacao   (unzip -l <archive>)
  journal:   $drive/inetpub/wwwroot/tavo/bkp_atualizacao/atualizacao.log
  database:  keyed with the demo's own password, kept in $ATUALIZATAVO_CONFIG;
             open it with the sqlcipher shell:
             sqlcipher -cmd "PRAGMA key = '\$(sed -n 's/^senha = //p' $ATUALIZATAVO_CONFIG)';" $database
             then: select * from versao_tavo; select * from AVE_AVISO;
Run it again with: ATUALIZATAVO_CONFIG=$ATUALIZATAVO_CONFIG $package/AtualizaTavo${option[*]:+ ${option[*]}}
Put the database back as it was: ATUALIZATAVO_CONFIG=$ATUALIZATAVO_CONFIG $package/AtualizaTavo --restaurar
MSG
exit "$status"
