# shellcheck shell=bash disable=SC2034,SC2154
# What the benchmark scripts share; sourced, not run. The script sets
# raiz_repo (the repository) before it sources this file, then calls
# inicia_bancada with its default --nucleos.
#
# Each script takes the build folder as its first plain argument (default:
# build) and these options:
#   --nucleos todos|2|ambos   all the machine's cores, two (taskset -c 0,1),
#                             or one pass of each (the script's default)
#   --rodadas N               timed rounds after the warm-up (default 5)
# The environment variable TAVO_JOBS sets the build's parallel jobs
# (default 8).

# Splits the command line into the options above and the plain arguments,
# left in the array `argumentos`.
le_opcoes() {
  argumentos=()
  while (($#)); do
    case $1 in
      --nucleos)
        nucleos_pedidos=${2:?--nucleos pede todos, 2 ou ambos}
        shift 2
        ;;
      --nucleos=*)
        nucleos_pedidos=${1#*=}
        shift
        ;;
      --rodadas)
        rodadas=${2:?--rodadas pede um número}
        shift 2
        ;;
      --rodadas=*)
        rodadas=${1#*=}
        shift
        ;;
      -h | --ajuda | --help)
        sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
        exit 0
        ;;
      --*)
        echo "opção desconhecida: $1 (--ajuda lista as opções)" >&2
        exit 2
        ;;
      *)
        argumentos+=("$1")
        shift
        ;;
    esac
  done
  case $nucleos_pedidos in
    todos) variantes=(todos) ;;
    2) variantes=(2) ;;
    ambos) variantes=(todos 2) ;;
    *)
      echo "--nucleos: '$nucleos_pedidos' (use todos, 2 ou ambos)" >&2
      exit 2
      ;;
  esac
}

# Reads the command line (le_opcoes) with the script's default --nucleos
# and 5 rounds (or `rodadas_padrao`, when the script set it); the plain
# arguments BUILD_DIR and ROUNDS (the older positional form) come before the
# defaults. Leaves `build` an absolute path, created when missing, and the
# remaining plain arguments in `argumentos`.
#   inicia_bancada todos|2|ambos ARGUMENTO...
inicia_bancada() {
  nucleos_pedidos=$1
  rodadas=${rodadas_padrao:-5}
  shift
  le_opcoes "$@"
  build=${argumentos[0]:-$raiz_repo/build}
  rodadas=${argumentos[1]:-$rodadas}
  if ! [[ $rodadas =~ ^[1-9][0-9]*$ ]]; then
    echo "--rodadas: '$rodadas' não é um número positivo" >&2
    exit 2
  fi
  build=$(mkdir -p "$build" && cd "$build" && pwd)
}

# Configures BUILD with optimisation when it has never been configured,
# builds the given targets, and warns when an existing BUILD is not
# optimised (its times would not count as a measure).
#   prepara_build BUILD ALVO...
prepara_build() {
  local build=$1
  shift
  if [[ ! -f $build/CMakeCache.txt ]]; then
    echo "Configurando $build (RelWithDebInfo) ..."
    cmake -S "$raiz_repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  local tipo
  tipo=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
  case $tipo in
    Release | RelWithDebInfo | MinSizeRel) ;;
    *) echo "aviso: $build foi configurado sem otimização (CMAKE_BUILD_TYPE='$tipo'); os tempos" \
      "do programa não valem como medida" >&2 ;;
  esac
  if grep -q '^TAVO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "aviso: $build foi feito com os sanitizadores; os tempos não valem como medida" >&2
  fi
  echo "Compilando $* em $build ..."
  if ! cmake --build "$build" -j "${TAVO_JOBS:-8}" --target "$@" >"${TMPDIR:-/tmp}/bancada-build.$$.log" 2>&1; then
    cat "${TMPDIR:-/tmp}/bancada-build.$$.log" >&2
    rm -f "${TMPDIR:-/tmp}/bancada-build.$$.log"
    echo "a compilação falhou" >&2
    exit 2
  fi
  rm -f "${TMPDIR:-/tmp}/bancada-build.$$.log"
}

exige_ferramentas() {
  local f
  for f in "$@"; do
    if ! command -v "$f" >/dev/null; then
      echo "falta $f (scripts/install-deps.sh)" >&2
      exit 2
    fi
  done
}

# The prefix that pins a command to the variant's cores, and how many they
# are.
#   fixa_nucleos todos|2   sets the array `fixa` and `nucleos`
fixa_nucleos() {
  if [[ $1 == 2 ]]; then
    fixa=(taskset -c "0,1")
    nucleos=2
  else
    fixa=()
    nucleos=$(nproc)
  fi
}

# Pins the variant's cores (fixa_nucleos), names them in `descricao` and
# prints the variant's heading. NOTA (e.g. how another tool is limited)
# joins the name of the two cores.
#   inicia_variante todos|2 [NOTA]
inicia_variante() {
  fixa_nucleos "$1"
  if [[ $1 == 2 ]]; then
    descricao="2 núcleos (taskset -c 0,1${2:+; $2})"
  else
    descricao="$nucleos núcleos (todos)"
  fi
  echo
  echo "=== $descricao ==="
}

# The closing table: its title, the header and the rows gathered in the
# array `resumo`. bench/todos.sh collects what follows the title.
#   imprime_resumo TITULO
imprime_resumo() {
  echo
  echo "$1"
  echo "| medida | nosso | referência | razão | meta | núcleos |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${resumo[@]}"
}

agora() { date +%s.%N; }

mediana() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Runs a command with its output into the file named by `saida_comando`
# (default: discarded); prints its wall time and its processor time (user
# and system, its children included), in seconds. A failing command ends
# the script, its output shown.
#   cronometra_comando COMANDO...
cronometra_comando() {
  local t0 t1 cpu_arquivo saida=${saida_comando:-/dev/null}
  cpu_arquivo=$(mktemp "${TMPDIR:-/tmp}/bancada-cpu.XXXXXX")
  t0=$(agora)
  if ! /usr/bin/time -f '%U %S' -o "$cpu_arquivo" "$@" >"$saida" 2>&1; then
    echo "falhou: $*" >&2
    [[ $saida == /dev/null ]] || cat "$saida" >&2
    rm -f "$cpu_arquivo"
    exit 1
  fi
  t1=$(agora)
  awk -v a="$t0" -v b="$t1" '{printf "%.3f %.3f\n", b - a, $1 + $2}' "$cpu_arquivo"
  rm -f "$cpu_arquivo"
}

# The least a backup, a copy and the version scripts cost by hand, one
# after another: cp of the database BANCO into the backup folder BACKUP +
# sync of the copy, cp -a of the folder ORIGEM's contents into the web root
# RAIZ + sync of its file system, and one sqlcipher session keyed with
# SENHA running the statements in the file SESSAO. Its body is a subshell
# that stops at the first failure, so that it runs the same wherever it is
# sent whole (bash -c or over SSH with declare -f).
#   copias_simples BANCO SENHA BACKUP ORIGEM RAIZ SESSAO
copias_simples() (
  set -e
  mkdir -p "$3"
  cp "$1" "$3/QUEL_DAT.mdb"
  sync "$3/QUEL_DAT.mdb"
  cp -a "$4/." "$5/"
  sync -f "$5"
  { echo ".bail on"; echo "PRAGMA key = '$2';"; cat "$6"; } | sqlcipher -batch "$1" >/dev/null
)

# Checks the database's backup a run left in FOLDER (not the zip of the
# web files it replaced, WEB_*): a zip or gzip archive that tests whole, or
# a plain copy byte-equal to ORIGINAL. NAME says whose run it was.
#   confere_backup NOME PASTA ORIGINAL
confere_backup() {
  local arquivo
  arquivo=$(find "$2" -type f \( -name '*.zip' -o -name '*.gz' -o -name '*.mdb' \) ! -name 'WEB_*' |
    head -n 1)
  case $arquivo in
    *.zip) unzip -tqq "$arquivo" >/dev/null ;;
    *.gz) pigz -t "$arquivo" ;;
    *.mdb) cmp -s "$arquivo" "$3" ;;
    *) false ;;
  esac || {
    echo "$1: nenhum backup inteiro em $2" >&2
    exit 1
  }
}

# Checks what a run left in the database BANCO (bench/escola_de_bancada.sh's
# sql_no_banco reads it): its recorded version VERSAO and ESPERADO rows in
# TABELA; on a mismatch prints the run's output SAIDA, if any, and stops.
#   confere_versao_e_linhas NOME BANCO VERSAO TABELA ESPERADO SAIDA
confere_versao_e_linhas() {
  local r
  r=$(printf 'SELECT versao FROM versao_tavo;\nSELECT count(*) FROM %s;\n' "$4" |
    sql_no_banco "$2" | tr '\n' ' ')
  if [[ $r != "$3 $5 " ]]; then
    echo "$1: o banco ficou com versão e linhas '$r' (esperado '$3 $5')" >&2
    [[ -f $6 ]] && cat "$6" >&2
    exit 1
  fi
}

# Checks that the web root RAIZ holds at least ESPERADO files under its
# Tavo folder, the database's and the backups' folders left out.
#   confere_copiados NOME RAIZ ESPERADO
confere_copiados() {
  local copiados
  copiados=$(find "$2" -type f -path '*/[Tt]avo/*' ! -path '*/bd/*' ! -path '*/bkp_atualizacao/*' |
    wc -l)
  if ((copiados < $3)); then
    echo "$1: $copiados arquivos na raiz web, o pacote tem $3" >&2
    exit 1
  fi
}
