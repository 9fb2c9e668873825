#!/usr/bin/env bash
# Shared set-up of ./run and ./test: Debian packages, the machine-wide folders, the build.
# Sourced by both; quick when nothing changed.

BRISKLET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BRISKLET_BUILD="$BRISKLET_ROOT/build"
BRISKLET_VAR=/var/lib/brisklet

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local wanted=(cmake ninja-build g++ pkg-config fonts-dejavu-core
                qt6-base-dev libcurl4-openssl-dev libgumbo-dev libcpp-httplib-dev
                libgtest-dev libgmock-dev
                vlc-bin vlc-plugin-base util-linux procps)
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

# The machine-wide registry and drive C, shared by every user of the machine.
prepare_machine_folders() {
  if [ ! -w "$BRISKLET_VAR/registry" ] || [ ! -w "$BRISKLET_VAR/drive_c" ]; then
    as_root install -d -m 0755 "$BRISKLET_VAR"
    as_root install -d -m 0777 "$BRISKLET_VAR/registry" "$BRISKLET_VAR/drive_c"
  fi
}

build_brisklet() {
  if [ ! -f "$BRISKLET_BUILD/CMakeCache.txt" ]; then
    cmake -S "$BRISKLET_ROOT" -B "$BRISKLET_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$BRISKLET_BUILD"
}
