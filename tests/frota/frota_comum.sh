# A fleet of school servers on this machine, for the fleet tests and the
# fleet benchmark (sourced, bash): every server is a network namespace
# with its own address on a private bridge and its own sshd (its own
# configuration, host key and port, all in the work folder); the control
# node is one more namespace, the one that holds the bridge, so nothing of
# it touches this machine's own network. Keys are made here.
#
#   frota_prepara WORK              names, subnet, keys (call first)
#   frota_disco FOLDER MiB          a file system of the server's own at FOLDER (call before frota_servidor)
#   frota_esvazia_disco FOLDER      empties it and gives its blocks back to this machine's disk
#   frota_servidor NAME             a server namespace with its sshd; its address in FROTA_ENDERECO
#   frota_endereco_livre            an address on the bridge that no server answers (printed)
#   frota_no_controle CMD...        runs CMD in the control namespace
#   frota_encerra                   stops every process started here, removes the namespaces,
#                                   unmounts the file systems (their images stay in WORK/discos)
#
# After frota_prepara: FROTA_PORTA (sshd's port on every server),
# FROTA_CHAVE (the client's private key), FROTA_CONHECIDOS (known_hosts).

# Whether namespaces, sshd and the tools are there; prints why not.
frota_possivel() {
  local falta=()
  [ "$(id -u)" -eq 0 ] || { echo "namespaces need root"; return 1; }
  for t in ip sshd ssh-keygen ansible-playbook sqlcipher; do
    command -v "$t" >/dev/null || [ -x "/usr/sbin/$t" ] || falta+=("$t")
  done
  [ ${#falta[@]} -eq 0 ] || { echo "missing: ${falta[*]}"; return 1; }
  local prova="tavo-prova-$$"
  if ! ip netns add "$prova" 2>/dev/null; then echo "this machine cannot make network namespaces"; return 1; fi
  ip netns del "$prova"
}

frota_prepara() {
  FROTA_TRABALHO=$1
  FROTA_PREFIXO="tf$$"
  FROTA_CONTROLE="${FROTA_PREFIXO}c"
  FROTA_NAMESPACES=()
  FROTA_PIDS=()
  FROTA_DISCOS=()
  FROTA_N=0
  # A private subnet inside namespaces made here only; the port, any.
  FROTA_REDE="10.$((RANDOM % 200 + 20)).$((RANDOM % 250))"
  FROTA_PORTA=$((RANDOM % 20000 + 30000))
  mkdir -p "$FROTA_TRABALHO/ssh"
  FROTA_CHAVE="$FROTA_TRABALHO/ssh/cliente"
  FROTA_CONHECIDOS="$FROTA_TRABALHO/ssh/known_hosts"
  ssh-keygen -q -t ed25519 -N '' -f "$FROTA_CHAVE"
  : > "$FROTA_CONHECIDOS"
  mkdir -p /run/sshd
  ip netns add "$FROTA_CONTROLE"
  FROTA_NAMESPACES+=("$FROTA_CONTROLE")
  ip -n "$FROTA_CONTROLE" link set lo up
  ip -n "$FROTA_CONTROLE" link add ponte type bridge
  ip -n "$FROTA_CONTROLE" addr add "$FROTA_REDE.1/24" dev ponte
  ip -n "$FROTA_CONTROLE" link set ponte up
}

frota_no_controle() {
  ip netns exec "$FROTA_CONTROLE" "$@"
}

# A school server's disk is its own: a sparse ext4 image, loop-mounted at
# FOLDER, so each server's syncs flush its own file system rather than
# everybody's (the images still lie on this machine's one disk). Mounted
# before the servers' namespaces are made: they see the mounts that exist
# when they are made (this machine's mounts do not propagate). Mounted
# with discard, so what a server deletes goes back to this machine's disk
# at once instead of staying allocated in its image.
frota_disco() {
  local pasta=$1 mib=$2 imagem
  [ "$FROTA_N" -eq 0 ] || { echo "frota_disco: call it before the first frota_servidor" >&2; return 1; }
  mkdir -p "$FROTA_TRABALHO/discos" "$pasta"
  imagem=$(mktemp "$FROTA_TRABALHO/discos/disco.XXXXXX")
  FROTA_DISCOS+=("$pasta" "$imagem")
  truncate -s "${mib}M" "$imagem"
  mkfs.ext4 -q -F -m 0 -E lazy_itable_init=1,lazy_journal_init=1,nodiscard "$imagem"
  mount -o loop,discard "$imagem" "$pasta"
  # The image's blocks go straight to this machine's disk, not through its
  # page cache a second time: a server's disk has one cache, its own, and
  # sixteen servers' writing held twice in memory would have this machine
  # spend its processors reclaiming it.
  losetup --direct-io=on "$(findmnt -no SOURCE "$pasta")" 2>/dev/null || true
}

frota_esvazia_disco() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name lost+found -exec rm -rf {} +
  fstrim "$1" 2>/dev/null || true
}

frota_servidor() {
  local nome=$1
  FROTA_N=$((FROTA_N + 1))
  local ns="${FROTA_PREFIXO}s$FROTA_N" endereco="$FROTA_REDE.$((FROTA_N + 10))"
  local pasta="$FROTA_TRABALHO/ssh/$nome"
  mkdir -p "$pasta"
  ip netns add "$ns"
  FROTA_NAMESPACES+=("$ns")
  ip -n "$ns" link set lo up
  ip link add "${ns}a" netns "$ns" type veth peer name "v$FROTA_N" netns "$FROTA_CONTROLE"
  ip -n "$ns" link set "${ns}a" name eth0
  ip -n "$ns" addr add "$endereco/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$FROTA_CONTROLE" link set "v$FROTA_N" master ponte up
  ssh-keygen -q -t ed25519 -N '' -f "$pasta/chave_do_servidor"
  cat > "$pasta/sshd_config" <<CFG
Port $FROTA_PORTA
ListenAddress $endereco
HostKey $pasta/chave_do_servidor
PidFile $pasta/sshd.pid
AuthorizedKeysFile $FROTA_CHAVE.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 200
MaxSessions 50
Subsystem sftp internal-sftp
CFG
  ip netns exec "$ns" /usr/sbin/sshd -f "$pasta/sshd_config" -E "$pasta/sshd.log"
  local i
  for ((i = 0; i < 100; i++)); do [ -s "$pasta/sshd.pid" ] && break; sleep 0.05; done
  FROTA_PIDS+=("$(cat "$pasta/sshd.pid")")
  echo "[$endereco]:$FROTA_PORTA $(cut -d' ' -f1,2 "$pasta/chave_do_servidor.pub")" >> "$FROTA_CONHECIDOS"
  FROTA_ENDERECO=$endereco
}

frota_endereco_livre() {
  echo "$FROTA_REDE.250"
}

# Ends what runs inside each namespace (sshd, its sessions, ssh's control
# masters, the control node's programs), by process id, then removes the
# namespaces.
frota_encerra() {
  local ns p rodada
  for p in "${FROTA_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for rodada in 1 2 3; do
    for ns in "${FROTA_NAMESPACES[@]}"; do
      for p in $(ip netns pids "$ns" 2>/dev/null); do
        if [ "$rodada" -lt 3 ]; then kill "$p" 2>/dev/null || true; else kill -9 "$p" 2>/dev/null || true; fi
      done
    done
    [ "$rodada" -lt 3 ] && sleep 0.3
  done
  for ns in "${FROTA_NAMESPACES[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  FROTA_NAMESPACES=()
  # The servers' own copies of the mounts went with their processes; a
  # mount still busy is detached lazily, and its loop device goes with it.
  # The images stay, with the work folder, for a look after a failure.
  local i
  for ((i = 0; i < ${#FROTA_DISCOS[@]}; i += 2)); do
    umount "${FROTA_DISCOS[i]}" 2>/dev/null || umount -l "${FROTA_DISCOS[i]}" 2>/dev/null || true
  done
  FROTA_DISCOS=()
}

# Ansible's files stay in the work folder; the servers are reached with
# the keys and known hosts made here.
frota_ambiente_ansible() {
  export ANSIBLE_HOME="$FROTA_TRABALHO/ansible" ANSIBLE_LOCAL_TEMP="$FROTA_TRABALHO/ansible/local" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_HOST_KEY_CHECKING=1 \
    ANSIBLE_SSH_CONTROL_PATH_DIR="$FROTA_TRABALHO/cp" ANSIBLE_TIMEOUT=10 \
    ANSIBLE_PRIVATE_KEY_FILE="$FROTA_CHAVE" ANSIBLE_REMOTE_USER=root \
    ANSIBLE_SSH_ARGS="-o ControlMaster=auto -o ControlPersist=30s -o UserKnownHostsFile=$FROTA_CONHECIDOS -o ConnectTimeout=5" \
    ANSIBLE_PIPELINING=1
}
