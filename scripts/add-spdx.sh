#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the licence's SPDX line at the top of every source file of the tree that lacks it: C++
# sources and headers, CMake files, shell scripts (after their #! line) and manual pages.
# Data files (fuzz corpora, fixtures, images, the stream clip) carry none. Running it again
# changes nothing.
# Usage: scripts/add-spdx.sh           add the line where it is missing
#        scripts/add-spdx.sh --check   only list the files that lack it; status 1 if any do
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tag='SPDX-License-Identifier: GPL-2.0-or-later'
check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The tree's files: those git tracks, or in an unpacked copy every file outside the build folders.
source_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||'
  fi
}

# The comment that carries the line in this file, or nothing for a file that needs none.
comment_for() {
  local file="$1"
  case "$file" in
    fuzz/corpus/*) return ;;
    *.cpp | *.h) echo "// $tag" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh) echo "# $tag" ;;
    docs/man/*.[1-8]) echo ".\\\" $tag" ;;
    *) if head -n 1 "$file" | grep -Eq '^#!.*(sh|bash)( |$)'; then echo "# $tag"; fi ;;
  esac
}

# Writes the file anew in place (its mode and links stay), the line after a #! line or first.
add_line() { # file, line
  local copy
  copy="$(mktemp)"
  if head -n 1 "$1" | grep -q '^#!'; then
    { head -n 1 "$1"; printf '%s\n' "$2"; tail -n +2 "$1"; } >"$copy"
  else
    { printf '%s\n' "$2"; cat "$1"; } >"$copy"
  fi
  cat "$copy" >"$1"
  rm -f "$copy"
}

# All in one function, read whole before it runs: the script is one of the files it changes.
main() {
  local missing=0 file comment
  while IFS= read -r file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    comment="$(comment_for "$file")"
    [ -n "$comment" ] || continue
    head -n 5 "$file" | grep -qF "$tag" && continue
    missing=$((missing + 1))
    if $check; then
      echo "$file"
    else
      add_line "$file" "$comment"
    fi
  done < <(source_files)
  if $check && [ "$missing" -gt 0 ]; then
    echo "$missing files lack the line '$tag'; scripts/add-spdx.sh adds it." >&2
    return 1
  fi
}

main; exit
