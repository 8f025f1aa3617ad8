#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build, the demo and the tests
# need and this machine lacks. Packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libsqlcipher-dev sqlcipher libssl-dev
  zlib1g-dev libminizip-dev libzip-dev libisal-dev
  libinih-dev
  libgtest-dev
  clang libclang-rt-14-dev llvm clang-format
  xvfb xauth xdotool x11-utils
  unzip zip pigz python3 time valgrind
  e2fsprogs xfsprogs mount util-linux
  fonts-dejavu-core
  ansible-core ansible-lint openssh-server openssh-client iproute2 chromium rsync
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
