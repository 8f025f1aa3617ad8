#!/bin/bash
# The program's runs on the server for one update, one after another, as
# one job: the rehearsal (when asked and the program offers it), the
# update when the rehearsal passed (or there was none) and the task is not
# under --check, and the check once more for the version it left. Started
# detached by action_plugins/atualiza_tavo_atualiza.py, so a dropped SSH
# connection does not stop an update half-way; the action watches it and
# reads back what each run said.
#
#   executa.sh JOB_FOLDER      (environment: PROGRAMA, ENSAIAR, ATUALIZAR)
#
# In JOB_FOLDER, for each run NAME (ajuda, ensaio, atualiza, depois):
# NAME.out and NAME.err, what it wrote, and NAME.rc, its exit status,
# written once it ended; atualiza.inicio and atualiza.fim, the update's
# start and end (seconds); fim, written last, once every run ended. The
# job holds the lock on JOB_FOLDER/trava (file descriptor 9, taken by the
# action before it started the job) until it ends, and keeps it from the
# program, whose helpers may outlive it.
set -u -o pipefail
# The programs run from the folder the connection started in, as a module
# would run them; only what they say goes into the job's folder.
t=$1
[ -d "$t" ] || exit 1

roda() { # NAME ARGUMENT...
  local nome=$1
  shift
  "$PROGRAMA" "$@" > "$t/$nome.out" 2> "$t/$nome.err" 9>&-
  echo $? > "$t/$nome.rc"
}

ensaio=0
if [ "$ENSAIAR" = 1 ]; then
  roda ajuda --ajuda
  if grep -q -- '--ensaiar' "$t/ajuda.out"; then
    roda ensaio --ensaiar
    ensaio=$(cat "$t/ensaio.rc")
  fi
fi
if [ "$ATUALIZAR" = 1 ] && [ "$ensaio" = 0 ]; then
  date +%s.%N > "$t/atualiza.inicio"
  # The progress (one line per file copied, possibly many thousands)
  # stays in the server's journal; only its last lines are kept here,
  # beside the report the program writes on its standard output.
  { "$PROGRAMA" --sem-janela 2>&1 1>&3 9>&- | tail -n 3 > "$t/atualiza.err" 9>&-; } 3> "$t/atualiza.out"
  echo $? > "$t/atualiza.rc"
  date +%s.%N > "$t/atualiza.fim"
  roda depois --verificar
fi
: > "$t/fim"
