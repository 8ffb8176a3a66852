#!/usr/bin/env bash
# Checks that a run of the tests leaves the runner's home as it found it:
# the names under $HOME, and under the home the password file gives (which
# some programs take instead, nano as root for one), four levels deep,
# deep enough for a program's folder of its own under ~/.local/share. The
# tree the tests run in is left out when it lies in a home, as a clone in
# /root does, since the build grows there.
#
# Usage: tools/same-home.sh record LIST    before the tests
#        tools/same-home.sh compare LIST   after them; fails naming each
#                                          entry that appeared or went
set -euo pipefail

action=${1:?record or compare}
list=${2:?list file}
tree=$(pwd -P)

homes() {
  local own
  own=$(getent passwd "$(id -u)" | cut -d: -f6) || own=
  for home in "${HOME:-}" "$own"; do
    if [ -n "$home" ] && [ -d "$home" ]; then (cd "$home" && pwd -P); fi
  done | sort -u
}

# One name a line; a name that holds a line end is shown with it escaped.
entries() {
  homes | while IFS= read -r home; do
    find "$home" -mindepth 1 -maxdepth 4 -path "$tree" -prune -o -print0 2>/dev/null || true
  done | LC_ALL=C sort -zu | sed -z 's/\n/\\n/g' | tr '\0' '\n'
}

case $action in
  record)
    mkdir -p "$(dirname "$list")"
    entries >"$list"
    ;;
  compare)
    [ -f "$list" ] || { echo "same-home: no list $list to compare with" >&2; exit 2; }
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    entries >"$now"
    appeared=$(LC_ALL=C comm -13 "$list" "$now")
    went=$(LC_ALL=C comm -23 "$list" "$now")
    rm -f "$list"
    if [ -n "$appeared$went" ]; then
      echo "same-home: the tests changed the runner's home ($(homes | paste -sd ' '))" >&2
      [ -z "$appeared" ] || sed 's/^/appeared: /' <<<"$appeared" >&2
      [ -z "$went" ] || sed 's/^/went: /' <<<"$went" >&2
      exit 1
    fi
    ;;
  *)
    echo "same-home: record or compare, not $action" >&2
    exit 2
    ;;
esac
