#!/bin/sh
# The bash completion as a home install leaves it: installed from the build
# into a scratch prefix, sourced by bash, and asked as bash asks it.
# Usage: check_completion.sh BUILD_DIR SCRATCH_DIR
set -u
build=$1 scratch=$2

command -v bash >/dev/null || { echo "bash is not installed; skipped"; exit 77; }
fail() { echo "$*"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/words"
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "the install failed"; }
completion=$scratch/prefix/share/bash-completion/completions/lexvocab
[ -f "$completion" ] || fail "the install put no completion at $completion"

cd "$scratch/words" || exit 1
: >words.dat; : >café.dat; : >'my words.dat'; : >notes.txt; : >words.dat~; : >.hidden.dat
mkdir folder.dat lists lists/old .secret
: >lists/en.dat; : >lists/de.dat; : >lists/notes.txt; : >lists/old/fr.dat

# The completions for the words of a command line, the last one being
# completed, one a line, sorted.
complete_line() {
  bash --norc --noprofile -c '
    . "$1"; shift
    [ "$(complete -p lexvocab)" = "complete -F _lexvocab lexvocab" ] || { echo "not registered"; exit 1; }
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _lexvocab
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' sh "$completion" "$@"
}

check() {
  want=$1; shift
  got=$(complete_line "$@")
  [ "$got" = "$want" ] || fail "completing [$*]: want [$want], got [$got]"
}

nl='
'
check "--add$nl--edit$nl--help$nl--list$nl--make$nl--version" lexvocab ''
check "--list" lexvocab --l
check "--make" lexvocab --m
# The folders and the word files in them, hidden ones once a dot is typed.
check "café${nl}folder.dat${nl}lists${nl}my words${nl}words" lexvocab --list ''
check "my words" lexvocab --add m
check "words" lexvocab --make wo
check "words.dat" lexvocab --make words.d
check "café" lexvocab --edit c
check "lists/de${nl}lists/en${nl}lists/old" lexvocab --list lists/
check "lists/en" lexvocab --add lists/e
check "lists/old/fr" lexvocab --list lists/old/
check ".hidden${nl}.secret" lexvocab --list .
check "--edit" lexvocab --e
# --list takes NAMEs to the end; the others one NAME, after -- too.
check "café${nl}folder.dat${nl}lists${nl}my words${nl}words" lexvocab --list words ''
check "words" lexvocab --list -- wo
check "words" lexvocab --make -- wo
check "" lexvocab --make words ''
check "" lexvocab --make -- words ''
check "" lexvocab --help ''
echo "the completion offers the options, the folders and the word files in them"
