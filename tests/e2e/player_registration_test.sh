#!/usr/bin/env bash
# The set-up step's player registration, on a registry and install path in a temporary folder,
# and the wrapper it registers for root.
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
BRISKLET_PLAYER_WRAPPER="$work/lib/vlc"
value="$BRISKLET_VAR/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command/@"
failures=0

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
if [ "$(id -u)" -eq 0 ]; then ours="$wrapped"; else ours="$plain"; fi

register_player >/dev/null
expect_value "nothing registered: ours is written, exactly, without a line end" "$ours"

mkdir -p "$(dirname "$value")"
printf '%s' "$plain" > "$value"
register_player >/dev/null
expect_value "our plain registration is brought up to date" "$ours"

printf '%s' "$older_plain" > "$value"
register_player >/dev/null
expect_value "our older plain registration, which let a running player take over, is replaced" "$ours"

printf '%s' "$older_wrapped" > "$value"
register_player >/dev/null
expect_value "our older wrapper registration is replaced" "$wrapped"

printf '%s' "\"/opt/player/bin/vlc\" --started-from-file \"%1\"" > "$value"
register_player >/dev/null
expect_value "another registration is kept" "\"/opt/player/bin/vlc\" --started-from-file \"%1\""

if [ "$(id -u)" -eq 0 ]; then
  if cmp -s "$BRISKLET_PLAYER_WRAPPER" "$BRISKLET_ROOT/scripts/vlc-as-user" && [ -x "$BRISKLET_PLAYER_WRAPPER" ]; then
    echo "ok: the wrapper is installed where it is registered"
  else
    echo "FAILED: the wrapper is not installed at $BRISKLET_PLAYER_WRAPPER"
    failures=$((failures + 1))
  fi
  # The player runs unprivileged and under the name the stop command looks for. It idles
  # without input; it is ended by its id.
  # On a display without an access key (none to hand over), as a desktop without one has.
  : > "$work/no-key"
  DISPLAY=:987 XAUTHORITY="$work/no-key" "$BRISKLET_PLAYER_WRAPPER" -I dummy --vout dummy --aout dummy >/dev/null 2>&1 &
  player_pid=$!
  seen=""
  for _ in $(seq 50); do
    seen="$(ps -o comm=,user= -p "$player_pid" | tr -s ' ')"
    [ "$seen" = "vlc nobody" ] && break
    sleep 0.1
  done
  if [ "$seen" = "vlc nobody" ]; then
    echo "ok: the wrapper's player runs as nobody, named vlc"
  else
    echo "FAILED: the wrapper's player shows as [$seen], expected [vlc nobody]"
    failures=$((failures + 1))
  fi
fi

exit "$failures"
