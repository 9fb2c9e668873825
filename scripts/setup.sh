#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shared set-up of ./run and ./test: Debian packages, the stores, the build.
# Sourced by both; quick when nothing changed.

BRISKLET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BRISKLET_BUILD="$BRISKLET_ROOT/build"
BRISKLET_VAR=/var/lib/brisklet # where earlier versions kept one set of settings for every user
BRISKLET_PRESETS=/etc/brisklet/registry # an administrator's read-only presets

# The running user's own settings store, where the program looks for it.
user_registry() {
  local config="${XDG_CONFIG_HOME:-}"
  case "$config" in /*) ;; *) config="$HOME/.config" ;; esac
  printf '%s/brisklet/registry' "$config"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local wanted=(cmake ninja-build g++ pkg-config fonts-dejavu-core fonts-urw-base35
                qt6-base-dev libcurl4-openssl-dev libgumbo-dev libcpp-httplib-dev
                libgtest-dev libgmock-dev
                vlc-bin vlc-plugin-base vlc-plugin-qt vlc-plugin-video-output xauth
                util-linux procps dpkg-dev libxcb1-dev xvfb dbus-daemon lintian)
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

# Settings live in each user's own store, which the program makes itself. The machine-wide
# folder of earlier versions is no longer made; where it is left, writable by every account,
# other accounts lose their write access to what root owns there, so the program may import
# its values. The walk goes top down and only into root's folders: once a folder is closed,
# nothing in it can be swapped for a link before it is changed.
prepare_machine_folders() {
  [ -d "$BRISKLET_VAR" ] && [ ! -L "$BRISKLET_VAR" ] || return 0
  [ -n "$(find "$BRISKLET_VAR" \( ! -user 0 -prune \) -o \( ! -type l \( -perm -g+w -o -perm -o+w \) -print \) \
          2>/dev/null | head -n 1)" ] || return 0
  local changed
  changed="$(as_root find "$BRISKLET_VAR" \( ! -user 0 -prune \) \
               -o \( ! -type l \( -perm -g+w -o -perm -o+w \) -exec chmod go-w {} \; -print \) | wc -l)" || true
  if [ "${changed:-0}" -eq 0 ]; then
    echo "$BRISKLET_VAR, the settings folder of earlier versions, is writable by other accounts;" \
         "only root can change that." >&2
    return 0
  fi
  echo "Removed other accounts' write access from $changed entries in $BRISKLET_VAR, the settings folder" \
       "of earlier versions; settings now live in each user's own $(user_registry)."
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

# Extra arguments go to the simulator, e.g. "--dialect enigma2".
start_receiver_simulator() {
  "$BRISKLET_BUILD/brisklet-receiver-sim" --port "$BRISKLET_SIM_PORT" "$@" >"$BRISKLET_SIM_LOG" 2>&1 &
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
# program's Exit, or by hand), an administrator's presets and the settings of earlier versions
# (which the program imports) are never overridden.
store_demo_connection_settings() {
  local key
  key="$(user_registry)/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel"
  local name
  for name in IP port auth user pass lang0 lang1 lang2 lang3; do
    if [ -e "$key/$name" ] || [ -L "$key/$name" ] || [ -e "$BRISKLET_PRESETS/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/$name" ] \
       || [ -e "$BRISKLET_VAR/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/$name" ]; then
      return 0
    fi
  done
  (
    umask 077 # the user's own, password included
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

# The account root's players run as: VLC refuses root, and "nobody" is shared with other
# daemons, whose processes must not reach the player's files. A system account with its own
# group, no home and no login shell; the program makes what the player needs for each start.
BRISKLET_PLAYER_ACCOUNT=brisklet-player
create_player_account() {
  getent passwd "$BRISKLET_PLAYER_ACCOUNT" >/dev/null && return 0
  [ "$(id -u)" -eq 0 ] || return 0 # only root's players run as it
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    "$BRISKLET_PLAYER_ACCOUNT"
  echo "Created the system account $BRISKLET_PLAYER_ACCOUNT, which players started by root run as."
}

# The player's registered "Play" command, which the program reads to start the player.
# Written only when nothing is registered yet or the registration is ours, and only in the
# running user's own store. Root registers the player as every user does: the program itself
# starts root's players as the player's account.
# The registered text: the player, one option, the file placeholder the program cuts. The
# option keeps VLC from handing a new start to one already running (its one-instance mode, also
# when a user's own settings ask for it): that one may be a player still stopping, which would
# swallow the new start and its options.
player_command_text() {
  printf '"%s" --no-one-instance "%%1"' "$1"
}

BRISKLET_PLAYER=/usr/bin/vlc
# Earlier versions registered this wrapper for root; the program now does its work itself.
BRISKLET_PLAYER_WRAPPER=/usr/local/lib/brisklet/vlc
register_player() {
  create_player_account
  local key
  key="$(user_registry)/HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command"
  local wanted
  wanted="$(player_command_text "$BRISKLET_PLAYER")"
  if [ -e "$key/@" ]; then
    local current
    current="$(cat "$key/@"; printf x)"
    current="${current%x}"
    [ "$current" = "$wanted" ] && return 0
    case "$current" in
      "$(player_command_text "$BRISKLET_PLAYER_WRAPPER")" | "\"$BRISKLET_PLAYER\" --started-from-file \"%1\"" \
        | "\"$BRISKLET_PLAYER_WRAPPER\" --started-from-file \"%1\"") ;;
      *)
        echo "Keeping the player registered in $key/@: $current"
        return 0
        ;;
    esac
  fi
  (
    umask 077
    mkdir -p "$key"
    printf '%s' "$wanted" > "$key/@.new"
    mv -f "$key/@.new" "$key/@"
  )
  # The wrapper of earlier versions, in root's own folder, is no longer registered by anyone here.
  if [ "$(id -u)" -eq 0 ] && [ -f "$BRISKLET_PLAYER_WRAPPER" ] && [ ! -L "$BRISKLET_PLAYER_WRAPPER" ]; then
    rm -f "$BRISKLET_PLAYER_WRAPPER"
  fi
}
