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
  local wanted=(cmake ninja-build g++ pkg-config fonts-dejavu-core fonts-urw-base35
                qt6-base-dev libcurl4-openssl-dev libgumbo-dev libcpp-httplib-dev
                libgtest-dev libgmock-dev
                vlc-bin vlc-plugin-base vlc-plugin-qt vlc-plugin-video-output xauth
                util-linux procps dpkg-dev libxcb1-dev xvfb dbus-daemon)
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

# Builds the named targets, or everything (tests and benchmarks too) when none are named.
build_brisklet() {
  if [ ! -f "$BRISKLET_BUILD/CMakeCache.txt" ]; then
    cmake -S "$BRISKLET_ROOT" -B "$BRISKLET_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  if [ "$#" -gt 0 ]; then
    cmake --build "$BRISKLET_BUILD" --target "$@"
  else
    cmake --build "$BRISKLET_BUILD"
  fi
}

# The demo receiver: the simulator on loopback, beside the program, on a fixed port.
BRISKLET_SIM_PORT=8780
BRISKLET_SIM_LOG="$BRISKLET_BUILD/receiver-sim.log"
BRISKLET_SIM_PID=

start_receiver_simulator() {
  "$BRISKLET_BUILD/brisklet-receiver-sim" --port "$BRISKLET_SIM_PORT" >"$BRISKLET_SIM_LOG" 2>&1 &
  BRISKLET_SIM_PID=$!
  local i
  for i in $(seq 50); do
    if grep -q 'listening on' "$BRISKLET_SIM_LOG" 2>/dev/null; then
      echo "Receiver simulator on http://127.0.0.1:$BRISKLET_SIM_PORT (requests in $BRISKLET_SIM_LOG)"
      return 0
    fi
    kill -0 "$BRISKLET_SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "The receiver simulator did not start; see $BRISKLET_SIM_LOG. Brisklet starts without it." >&2
  stop_receiver_simulator
}

stop_receiver_simulator() {
  if [ -n "$BRISKLET_SIM_PID" ]; then
    kill "$BRISKLET_SIM_PID" 2>/dev/null || true
    wait "$BRISKLET_SIM_PID" 2>/dev/null || true
    BRISKLET_SIM_PID=
  fi
}

# On a first run, points the program at the simulator. Settings already stored (by the
# program's Exit, or by hand) are never touched.
store_demo_connection_settings() {
  local key="$BRISKLET_VAR/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel" name
  for name in IP port auth user pass; do
    [ -e "$key/$name" ] && return 0
  done
  (
    umask 000 # the registry is shared by every user of the machine
    mkdir -p "$key"
    write_value() { printf '%s' "$2" >"$key/.$1.tmp" && mv -f "$key/.$1.tmp" "$key/$1"; }
    write_value IP 127.0.0.1
    write_value port "$BRISKLET_SIM_PORT"
    write_value auth 0
    write_value user root
    write_value pass tarnwick
  )
  echo "Connection settings set to the receiver simulator (127.0.0.1:$BRISKLET_SIM_PORT)."
}

# The player's registered "Play" command, which the program reads to start the player.
# Written only when nothing is registered yet or the registration is ours; as root the player
# itself would refuse to start, so root registers our wrapper that runs it unprivileged.
# The registered text: the player, one option, the file placeholder the program cuts. The
# option keeps VLC from handing a new start to one already running (its one-instance mode, also
# when a user's own settings ask for it): that one may be a player still stopping, which would
# swallow the new start and its options.
player_command_text() {
  printf '"%s" --no-one-instance "%%1"' "$1"
}

BRISKLET_PLAYER=/usr/bin/vlc
BRISKLET_PLAYER_WRAPPER=/usr/local/lib/brisklet/vlc
register_player() {
  local key="$BRISKLET_VAR/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command"
  local player="$BRISKLET_PLAYER"
  if [ "$(id -u)" -eq 0 ]; then
    install -D -m 0755 "$BRISKLET_ROOT/scripts/vlc-as-user" "$BRISKLET_PLAYER_WRAPPER"
    player="$BRISKLET_PLAYER_WRAPPER"
  fi
  local wanted
  wanted="$(player_command_text "$player")"
  if [ -e "$key/@" ]; then
    local current
    current="$(cat "$key/@"; printf x)"
    current="${current%x}"
    [ "$current" = "$wanted" ] && return 0
    # The wrapper starts the player for any user, so a root registration serves everyone.
    [ "$current" = "$(player_command_text "$BRISKLET_PLAYER_WRAPPER")" ] && return 0
    case "$current" in
      "$(player_command_text "$BRISKLET_PLAYER")" | "\"$BRISKLET_PLAYER\" --started-from-file \"%1\"") ;;
      "\"$BRISKLET_PLAYER_WRAPPER\" --started-from-file \"%1\"") wanted="$(player_command_text "$BRISKLET_PLAYER_WRAPPER")" ;;
      *)
        echo "Keeping the player registered in $key/@: $current"
        return 0
        ;;
    esac
  fi
  mkdir -p "$key"
  printf '%s' "$wanted" > "$key/@.new"
  mv -f "$key/@.new" "$key/@"
}
