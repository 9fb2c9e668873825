#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A whole process start, from exec to the window mapped on an X display: brisklet against a bare
# Qt Widgets window with one label, on one private Xvfb (-noreset: a server reset between
# clients would skew the timing). Prints both medians and their ratio.
# Usage: bench/window_start_bench.sh [build folder] ; RUNS=<n> sets the number of starts of each.
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${RUNS:-21}"
command -v Xvfb >/dev/null || { echo "Xvfb is needed: apt-get install xvfb" >&2; exit 1; }
for program in brisklet bench/bare_window bench/window_map_timer; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

# The program starts on a settings store and bouquet list of its own, as on a first start.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

measure() { "$build/bench/window_map_timer" "$@" 2>>"$work/errors.log" >>"$work/$(basename "$1").times"; }
measure "$build/brisklet" && measure "$build/bench/bare_window" # warm the caches; not counted
: >"$work/brisklet.times"
: >"$work/bare_window.times"
for _ in $(seq "$runs"); do
  measure "$build/brisklet"
  measure "$build/bench/bare_window"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
program_ms="$(median "$work/brisklet.times")"
bare_ms="$(median "$work/bare_window.times")"
echo "process start to window mapped, median of $runs starts each, on Xvfb $DISPLAY:"
printf '  brisklet            %8.2f ms\n' "$program_ms"
printf '  bare QLabel window  %8.2f ms\n' "$bare_ms"
awk -v a="$program_ms" -v b="$bare_ms" 'BEGIN { printf "  ratio               %8.2f x\n", a / b }'
