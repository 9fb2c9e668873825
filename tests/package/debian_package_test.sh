#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the two Debian packages from a built tree and checks them as Debian would: lintian finds
# no error or warning; the program's package holds the program, its desktop entry, icon, manual
# page and documents but not the simulator, and names what it needs to start; the binaries are
# stripped and hardened; apt can resolve the package; the program unpacked into a scratch folder
# answers --version without a display.
# Usage: debian_package_test.sh <build folder>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { # what, command...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
has_all() { # text, words...: each word is in the text
  local text="$1" word
  shift
  for word in "$@"; do [[ "$text" == *"$word"* ]] || return 1; done
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
program="$(ls "$work"/out/brisklet_*.deb)"
simulator="$(ls "$work"/out/brisklet-receiver-sim_*.deb)"
upstream="$(dpkg-deb -f "$program" Version)"
upstream="${upstream%-*}"
echo "packages: $(basename "$program") $(basename "$simulator")"
dpkg-deb -x "$program" "$work/root"
dpkg-deb -x "$simulator" "$work/sim-root"

# What each package holds.
for file in usr/bin/brisklet usr/bin/brisklet-receiver-sim; do
  root="$work/root"
  [ "$file" = usr/bin/brisklet ] || root="$work/sim-root"
  check "$file is an executable of its package" test -x "$root/$file"
done
check "the program's package leaves the simulator out" test ! -e "$work/root/usr/bin/brisklet-receiver-sim"
for file in usr/share/applications/brisklet.desktop usr/share/icons/hicolor/scalable/apps/brisklet.svg \
            usr/share/man/man1/brisklet.1.gz usr/share/doc/brisklet/README.md \
            usr/share/doc/brisklet/docs/screenshot.png; do
  check "$file is there" test -s "$work/root/$file"
done
check "the simulator's manual page is in its package" test -s "$work/sim-root/usr/share/man/man1/brisklet-receiver-sim.1.gz"
for package in brisklet brisklet-receiver-sim; do
  root="$work/root"
  [ "$package" = brisklet ] || root="$work/sim-root"
  doc="$root/usr/share/doc/$package"
  check "$package: a machine-readable copyright file" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
  check "$package: a changelog for this version" \
    bash -c '[[ "$(zcat "$1" | head -n 1)" == "$2 ($3)"* ]]' _ "$doc/changelog.Debian.gz" "$package" \
    "$(dpkg-deb -f "$program" Version)"
done
check "the desktop entry starts brisklet with its icon" \
  grep -qx 'Exec=brisklet' "$work/root/usr/share/applications/brisklet.desktop"
check "the icon is an SVG image" grep -q '<svg' "$work/root/usr/share/icons/hicolor/scalable/apps/brisklet.svg"
for page in "$work/root/usr/share/man/man1/brisklet.1.gz" "$work/sim-root/usr/share/man/man1/brisklet-receiver-sim.1.gz"; do
  check "$(basename "$page") renders without a warning" \
    bash -c '[ -z "$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)" ]' _ "$page"
  check "$(basename "$page") names this version in its heading" \
    bash -c 'zcat "$1" | grep -q "^\.TH .* \"brisklet $2\""' _ "$page" "${upstream}"
done

# What the program's package asks for: the libraries it links, libcurl it loads, the toolkit's
# display plugins and the player with what plays a transport stream over HTTP; not the
# simulator's HTTP server library.
depends="$(dpkg-deb -f "$program" Depends)"
echo "brisklet Depends: $depends"
check "the program depends on what it needs to start and play" \
  has_all "$depends" libqt6widgets6 libqt6gui6 libcurl4 qt6-wayland vlc-bin vlc-plugin-base vlc-plugin-video-output
check "the program does not depend on the simulator's library" bash -c '[[ "$1" != *httplib* ]]' _ "$depends"
check "the simulator depends on its HTTP library" has_all "$(dpkg-deb -f "$simulator" Depends)" libcpp-httplib
# The install step makes the account root's players run as, and may run again (reinstall,
# upgrade) without failing.
postinst="$work/control/postinst"
dpkg-deb -e "$program" "$work/control"
check "the program's install step creates the player's account" \
  bash -c 'grep -q "adduser --system .*brisklet-player" "$1" && [ -x "$1" ]' _ "$postinst"
check "the program depends on adduser, which its install step runs" has_all "$depends" adduser
if [ "$(id -u)" -eq 0 ] && command -v adduser >/dev/null && getent passwd brisklet-player >/dev/null; then
  # The set-up made the account already: the install step must take it as it is.
  check "the install step runs again on a machine that has the account" sh "$postinst" configure
  check "the account has no login shell" bash -c '[ "$(getent passwd brisklet-player | cut -d: -f7)" = /usr/sbin/nologin ]'
fi
check "the program's synopsis is under 80 characters" \
  test "$(dpkg-deb -f "$program" Description | head -n 1 | wc -c)" -lt 80

# Built and stripped as Debian builds its own programs.
for binary in "$work/root/usr/bin/brisklet" "$work/sim-root/usr/bin/brisklet-receiver-sim"; do
  name="$(basename "$binary")"
  sections="$(readelf -S -W "$binary")"
  check "$name is stripped, without the compiler's notes" \
    bash -c '[[ "$1" != *.symtab* && "$1" != *.debug_* && "$1" != *" .comment "* ]]' _ "$sections"
  check "$name is a position-independent executable" \
    bash -c 'readelf -h "$1" | grep -q "Type:.*DYN"' _ "$binary"
  check "$name has its relocations read-only and bound at start (relro, now)" \
    bash -c 'readelf -l -W "$1" | grep -q GNU_RELRO && readelf -d -W "$1" | grep -Eq "BIND_NOW|FLAGS.*NOW"' _ "$binary"
  check "$name has the stack protector and checked string functions" \
    bash -c 'symbols="$(readelf --dyn-syms -W "$1")"; [[ "$symbols" == *__stack_chk_fail* && "$symbols" == *_chk@* ]]' _ "$binary"
done

# lintian, Debian's package checker: no error, and no warning but this one, which is about
# Debian's archive: a package's first upload there closes the bug that announced it (an "ITP"),
# and this package was never announced there.
accepted_warning=initial-upload-closes-no-bugs
for package in "$program" "$simulator"; do
  status=0
  lintian --fail-on error,warning --tag-display-limit 0 --display-info "$package" >"$work/lintian.log" 2>&1 || status=$?
  sed 's/^/  lintian: /' "$work/lintian.log"
  check "lintian checked $(basename "$package") (status $status: 0 clean, 2 tags found)" \
    test "$status" -eq 0 -o "$status" -eq 2
  check "lintian finds no error or warning in $(basename "$package")" \
    bash -c '! grep -E "^[EW]: " "$1" | grep -v ": $2 "' _ "$work/lintian.log" "$accepted_warning"
done

# apt can install the program with what it depends on (simulated: nothing changes).
apt_status=0
apt-get install --simulate -q "$program" >"$work/apt.log" 2>&1 || apt_status=$?
[ "$apt_status" -eq 0 ] || cat "$work/apt.log"
grep -E '^Inst ' "$work/apt.log" | sed 's/^/  apt: /' || true
check "apt resolves the program's dependencies" test "$apt_status" -eq 0

version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/brisklet" --version)"
check "the unpacked program answers --version without a display ($version)" test "$version" = "brisklet $upstream"
set +e
env -u DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/brisklet" --no-such-option 2>/dev/null
status=$?
set -e
check "an unknown option ends it with status 2 (got $status)" test "$status" -eq 2

exit "$failures"
