#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program against the real simulator (an Enigma2 box), on an X server of the test's own,
# driven by keys as a user drives it: a bouquet restored from the cache file is chosen, Ctrl+G
# opens its guide, Down and Return zap, Ctrl+R sets a timer, Escape closes the guide, which
# leaves its size in the user's store. Usage: guide_e2e_test.sh <build folder>
# (KEEP_WORK=1 keeps the test's folder, logs included, for a look afterwards.)
set -euo pipefail
build="$1"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR # the program runs on the X server, as on a desktop
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() { # what, then a test command
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Waits up to ten seconds for a test command to succeed.
eventually() {
  local i
  for i in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# An X server on a display number it finds free itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
eventually test -s "$work/display" || { echo "FAILED: no X server"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

"$build/brisklet-receiver-sim" --dialect enigma2 --port 0 --no-stream >"$work/sim.log" 2>&1 &
pids+=($!)
eventually grep -q 'listening on' "$work/sim.log" || { echo "FAILED: no simulator"; cat "$work/sim.log"; exit 1; }
port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/sim.log" | head -n1)"
asked() { grep -q "^GET $1" "$work/sim.log"; }

# The user's store and drive C: the receiver's address, and the bouquet list as the cache file keeps it.
umask 077
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
key="$XDG_CONFIG_HOME/brisklet/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel"
mkdir -p "$key" "$XDG_DATA_HOME/brisklet/drive_c/tavrel"
printf '127.0.0.1' >"$key/IP"
printf '%s' "$port" >"$key/port"
printf '0' >"$key/auth"
printf 'root' >"$key/user"
printf 'x' >"$key/pass"
printf 'Favourites\r\nRegional\r\n' >"$XDG_DATA_HOME/brisklet/drive_c/tavrel/chanlist.txt"

"$build/brisklet" >"$work/brisklet.log" 2>&1 &
pids+=($!)
main_window() { xdotool search --name '^VLC$' 2>/dev/null | head -n1; }
shown() { [ -n "$("$1")" ]; }
gone() { [ -z "$("$1")" ]; }
eventually shown main_window || { echo "FAILED: the window never showed"; cat "$work/brisklet.log"; exit 1; }
main="$(main_window)"
xdotool windowfocus --sync "$main"
# List1 stands at 17, 102 of the window's client area; its first item is the bouquet.
xdotool mousemove --window "$main" 40 110 click 1
xdotool key ctrl+g
guide_window() { xdotool search --name '^Guide – Favourites$' 2>/dev/null | head -n1; }
check "Ctrl+G opens the guide of the bouquet chosen in List1" eventually shown guide_window
guide="$(guide_window)"
check "the bouquet known by name is looked up" eventually asked "/web/getservices "
check "what is on now and next is asked for the bouquet" \
  eventually asked "/web/epgnownext?bRef=1%3A7%3A1%3A0%3A0%3A0%3A0%3A0%3A0%3A0%3AFROM%20BOUQUET%20%22userbouquet.33fc5.tv%22"
check "the first channel's schedule is asked" eventually asked "/web/epgservice?sRef=1%3A0%3A1%3A6DCA%3A"

[ -n "$guide" ] && xdotool windowfocus --sync "$guide"
xdotool key Down
check "Down asks the next channel's schedule" eventually asked "/web/epgservice?sRef=1%3A0%3A1%3A6D66%3A"
xdotool key Return
check "Return zaps to it" eventually asked "/web/zap?sRef=1%3A0%3A1%3A6D66%3A"
[ -n "$guide" ] && xdotool windowfocus --sync "$guide"
xdotool key ctrl+r
check "Ctrl+R sets a timer for its running event" eventually asked "/web/timeraddbyeventid?sRef=1%3A0%3A1%3A6D66%3A"
xdotool key Escape
check "Escape closes the guide" eventually gone guide_window
check "the guide's size is in the user's store" eventually test -s "$key/guideSize"
check "the program still runs" kill -0 "${pids[2]}"

if [ "$failures" -gt 0 ]; then
  echo "--- simulator log"; cat "$work/sim.log"; echo "--- program output"; cat "$work/brisklet.log"
  exit 1
fi
