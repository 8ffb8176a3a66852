#!/bin/sh
# tools/same-home.sh on a home of its own: run as nobody, whose password
# file's home does not exist, so that $HOME is the only home it walks and
# nothing else on the machine can change it meanwhile.
# Usage: check_same_home.sh SCRIPT   (as root; exits 77, skipped, otherwise)
set -eu

[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root, to run as nobody"; exit 77; }
script=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lexvocab-same-home-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$script" "$scratch/same-home.sh"
home=$scratch/home
mkdir -p "$home/.local/share" "$home/.config/kept" "$home/clone"
chown -R nobody "$scratch"
chmod 0755 "$scratch"

failed=0
fail() { echo "FAILED: $*"; failed=1; }
# As nobody, in the clone in its home, with nothing else of the caller's.
as_nobody() {
  (cd "$home/clone" && setpriv --reuid nobody --regid nogroup --clear-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin sh -c "$1" 2>&1)
}
record() { as_nobody "$scratch/same-home.sh record $scratch/list"; }
compare() { as_nobody "$scratch/same-home.sh compare $scratch/list"; }

# Nothing changed: no word, and success.
record
said=$(compare) || fail "an unchanged home failed: $said"
[ -z "$said" ] || fail "an unchanged home said: $said"

# What the build makes in the clone is the tests' own tree, not the home's.
record
as_nobody "mkdir -p build/asan/tests && touch build/asan/tests/x"
said=$(compare) || fail "growth in the tree the tests run in failed: $said"

# A program's folder and file four levels down, and an entry gone: each named.
record
as_nobody 'cd && mkdir .local/share/nano && touch .local/share/nano/search_history && rmdir .config/kept'
if said=$(compare); then
  fail "a changed home passed"
else
  for line in "appeared: $home/.local/share/nano" "appeared: $home/.local/share/nano/search_history" \
    "went: $home/.config/kept"; do
    printf '%s\n' "$said" | grep -qxF "$line" || fail "not named: $line; said: $said"
  done
fi

# A name with a line end in it is one entry, shown escaped.
record
as_nobody "cd && touch '.odd
name'"
said=$(compare) && fail "a new name with a line end passed"
printf '%s\n' "$said" | grep -qxF "appeared: $home/.odd\\nname" || fail "the odd name not shown whole: $said"

[ "$failed" -eq 0 ] && echo "same-home: every change named, nothing else"
exit "$failed"
