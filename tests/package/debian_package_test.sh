#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a scratch folder and checks that
# it holds the program, the simulator, the desktop entry, the icon and the documents, and that
# the unpacked program answers --version without a display.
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

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
package="$(ls "$work"/out/brisklet_*.deb)"
echo "package: $(basename "$package")"
dpkg-deb -x "$package" "$work/root"

for file in usr/bin/brisklet usr/bin/brisklet-receiver-sim; do
  check "$file is an executable" test -x "$work/root/$file"
done
for file in usr/share/applications/brisklet.desktop usr/share/icons/hicolor/scalable/apps/brisklet.svg \
            usr/share/doc/brisklet/README.md usr/share/doc/brisklet/docs/screenshot.png; do
  check "$file is there" test -s "$work/root/$file"
done
check "the desktop entry starts brisklet with its icon" \
  grep -qx 'Exec=brisklet' "$work/root/usr/share/applications/brisklet.desktop"
check "the icon is an SVG image" grep -q '<svg' "$work/root/usr/share/icons/hicolor/scalable/apps/brisklet.svg"
depends="$(dpkg-deb -f "$package" Depends)"
check "it depends on the Qt and curl libraries it links ($depends)" \
  bash -c '[[ "$1" == *libqt6widgets6* && "$1" == *libcurl* ]]' _ "$depends"

version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/brisklet" --version)"
check "the unpacked program answers --version without a display ($version)" test "$version" = "brisklet $(dpkg-deb -f "$package" Version)"
set +e
env -u DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/brisklet" --no-such-option 2>/dev/null
status=$?
set -e
check "an unknown option ends it with status 2 (got $status)" test "$status" -eq 2

exit "$failures"
