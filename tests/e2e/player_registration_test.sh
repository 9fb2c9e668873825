#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The set-up step's player registration, demo settings and handling of the former machine-wide
# folder, on stores and an install path in a temporary folder, and the account root's players run as.
set -euo pipefail
source "$(dirname "$0")/../../scripts/setup.sh"

work="$(mktemp -d)"
player_pid=""
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
BRISKLET_VAR="$work/var"
BRISKLET_PRESETS="$work/etc/registry"
BRISKLET_PLAYER_WRAPPER="$work/lib/vlc"
export XDG_CONFIG_HOME="$work/config"
store="$XDG_CONFIG_HOME/brisklet/registry"
value="$store/HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command/@"
failures=0

check() { # what, then a test command
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# Modes of everything below a folder that is not private to its owner (folders 0700, files 0600).
not_private() { find "$1" \( -type d ! -perm 0700 \) -o \( ! -type d ! -perm 0600 \); }

expect_value() { # what, expected text
  local actual
  actual="$(cat "$value"; printf x)"
  actual="${actual%x}"
  if [ "$actual" = "$2" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: registered [$actual], expected [$2]"
    failures=$((failures + 1))
  fi
}

# The player must never hand a new start to a running one, so no one-instance mode.
plain="\"/usr/bin/vlc\" --no-one-instance \"%1\""
wrapped="\"$BRISKLET_PLAYER_WRAPPER\" --no-one-instance \"%1\""
older_plain="\"/usr/bin/vlc\" --started-from-file \"%1\""
older_wrapped="\"$BRISKLET_PLAYER_WRAPPER\" --started-from-file \"%1\""
ours="$plain" # root too: the program itself runs root's players as the player's account

register_player >/dev/null
expect_value "nothing registered: ours is written, exactly, without a line end" "$ours"
check "the registration is in the user's own store, private" test -z "$(not_private "$XDG_CONFIG_HOME")"
check "nothing is made in the former machine-wide folder" test ! -e "$BRISKLET_VAR"

mkdir -p "$(dirname "$value")"
printf '%s' "$plain" > "$value"
register_player >/dev/null
expect_value "our plain registration is brought up to date" "$ours"

printf '%s' "$older_plain" > "$value"
register_player >/dev/null
expect_value "our older plain registration, which let a running player take over, is replaced" "$ours"

printf '%s' "$older_wrapped" > "$value"
register_player >/dev/null
expect_value "our older wrapper registration is replaced by the player itself" "$ours"

printf '%s' "$wrapped" > "$value"
mkdir -p "$(dirname "$BRISKLET_PLAYER_WRAPPER")"
printf '#!/bin/sh\n' > "$BRISKLET_PLAYER_WRAPPER"
register_player >/dev/null
expect_value "the wrapper registration of earlier versions is replaced by the player itself" "$ours"
if [ "$(id -u)" -eq 0 ]; then
  check "the wrapper of earlier versions is removed" test ! -e "$BRISKLET_PLAYER_WRAPPER"
fi

printf '%s' "\"/opt/player/bin/vlc\" --started-from-file \"%1\"" > "$value"
register_player >/dev/null
expect_value "another registration is kept" "\"/opt/player/bin/vlc\" --started-from-file \"%1\""

tavrel="HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel"
mkdir -p "$BRISKLET_VAR/registry/$tavrel"
printf 'old' > "$BRISKLET_VAR/registry/$tavrel/lang0"
store_demo_connection_settings >/dev/null
check "demo settings leave the former folder's values to the program's import" test ! -e "$store/$tavrel"
rm -r "$BRISKLET_VAR"
mkdir -p "$BRISKLET_PRESETS/$tavrel"
printf '10.0.0.7' > "$BRISKLET_PRESETS/$tavrel/IP"
store_demo_connection_settings >/dev/null
check "demo settings leave an administrator's presets in force" test ! -e "$store/$tavrel"
rm -r "$BRISKLET_PRESETS"
store_demo_connection_settings >/dev/null
check "demo settings are written to the user's own store" test "$(cat "$store/$tavrel/IP")" = 127.0.0.1
check "demo settings are private, password included" test -z "$(not_private "$XDG_CONFIG_HOME")"
printf 'mine' > "$store/$tavrel/IP"
store_demo_connection_settings >/dev/null
check "demo settings never override the user's own" test "$(cat "$store/$tavrel/IP")" = mine

check "no former folder: nothing said, nothing made" test -z "$(prepare_machine_folders)" -a ! -e "$BRISKLET_VAR"
if [ "$(id -u)" -eq 0 ]; then
  # The former folder as earlier versions left it: open to every account, with a link planted
  # in it to a file elsewhere that must keep its modes.
  install -d -m 0777 "$BRISKLET_VAR/registry/$tavrel" "$BRISKLET_VAR/drive_c"
  chmod 0755 "$BRISKLET_VAR"
  (umask 000 && printf '10.1.1.1' > "$BRISKLET_VAR/registry/$tavrel/IP")
  (umask 000 && printf 'elsewhere' > "$work/elsewhere")
  ln -s "$work/elsewhere" "$BRISKLET_VAR/registry/$tavrel/user"
  said="$(prepare_machine_folders)"
  check "the former folder is closed to other accounts" \
    test -z "$(find "$BRISKLET_VAR" ! -type l \( -perm -g+w -o -perm -o+w \))"
  check "closing it says so" grep -q "Removed other accounts' write access from 3 entries in $BRISKLET_VAR" <<<"$said"
  check "a link in it is not followed" test "$(stat -c %a "$work/elsewhere")" = 666
  check "its values stay" test "$(cat "$BRISKLET_VAR/registry/$tavrel/IP")" = 10.1.1.1
  check "once closed, nothing more is said" test -z "$(prepare_machine_folders)"

  # The account exists as a system account without a login shell or a home of its own.
  entry="$(getent passwd brisklet-player || true)"
  check "the set-up made the player's account" test -n "$entry"
  check "the player's account is a system account" test "$(cut -d: -f3 <<<"$entry")" -lt 1000
  check "the player's account has no login shell" test "$(cut -d: -f7 <<<"$entry")" = /usr/sbin/nologin
  check "the player's account has no home" test ! -e "$(cut -d: -f6 <<<"$entry")"
  check "the player's account has a group of its own" test "$(id -gn brisklet-player)" = brisklet-player
fi

exit "$failures"
