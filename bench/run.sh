#!/usr/bin/env bash
# Runs every benchmark on a release build and prints the figures. Each
# figure is a ratio measured side by side in this one run.
#   bench/run.sh            (from the top of the repository; a few minutes)
#   bench/run.sh --quick    (fewer runs: a look, not figures)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=
[ "${1:-}" = --quick ] && quick=--quick

cmake --preset release -B build/bench -DLEXVOCAB_TESTS=OFF -DLEXVOCAB_BENCH=ON >/dev/null
cmake --build build/bench >/dev/null
bin=build/bench
lexvocab=$bin/app/lexvocab
pty_run=$bin/bench/pty_run
status=0

echo "== terminal bytes"
$bin/bench/bench_terminal_bytes || status=1

echo
echo "== start-up: exec to the first complete menu on a pty"
bench/startup.py "$bin" $quick || status=1

echo
echo "== memory: peak of a screen session (menu, display of a 1,000-line file, quit), beside the bare C writer and curses"
work=$(mktemp -d)
for i in $(seq 1 1000); do printf 'word%d\r\n' "$i"; done > "$work/words.dat"
keys=(--keys '3words\r' $(for k in $(seq 1 91); do echo --keys x; done) --keys '\r' --keys 4)
vm_hwm() { (cd "$work" && "$OLDPWD/$pty_run" "${keys[@]}" -- "$@" | awk '/vm_hwm_kib/ {print $2}'); }
bare_hwm() { "$pty_run" --keys '\r' --keys '\r' -- "$bin/bench/bare_writer" | awk '/vm_hwm_kib/ {print $2}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# The three take turns, so a change in the machine's load falls on all.
ours=() curses=() bare=()
for round in $(seq 1 "$([ -n "$quick" ] && echo 1 || echo 7)"); do
  ours+=("$(vm_hwm "$PWD/$lexvocab")")
  bare+=("$(bare_hwm)")
  curses+=("$(vm_hwm "$PWD/$bin/bench/curses_session" words.dat)")
done
rm -rf "$work"
rss=$(printf '%s\n' "${ours[@]}" | median)
floor=$(printf '%s\n' "${bare[@]}" | median)
peer=$(printf '%s\n' "${curses[@]}" | median)
mib() { awk -v k="$1" 'BEGIN {printf "%.2f MiB", k / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
# The goal: at most 1.1 times the bare writer (linked dynamically, as a
# small C program is).
met=$(awk -v a="$rss" -v b="$floor" 'BEGIN {print (a <= 1.1 * b) ? "met" : "not met"}')
echo "VmHWM (median of ${#ours[@]}): lexvocab $(mib "$rss"); bare C writer (dynamic) $(mib "$floor")" \
  "($(ratio "$rss" "$floor")); curses $(mib "$peer") ($(ratio "$rss" "$peer")) (goal at most 1.1x the bare writer): $met"
[ "$met" = met ] || status=1

echo
echo "== word file (the sync on this machine's disk: in the build directory)"
$bin/bench/bench_wordfile "$bin" || status=1

echo
echo "== words in and out without the screen, beside their peers and the C limits"
bench/word_forms.py "$bin" $quick || status=1

# A 1 GiB word file of real lines on the disk the repository is on, for the
# backup's copy and the end in the middle of it.
large=$(mktemp -d "$PWD/build/bench/large-XXXXXX")
trap 'rm -rf "$large"' EXIT
(yes $'word of the vocabulary\r' || true) | head -c 1073741824 > "$large/words.dat"

echo
echo "== the backup before Make a new file empties a large file, beside cp"
$bin/bench/bench_backup_copy "$lexvocab" "$large/words.dat" "$([ -n "$quick" ] && echo 2 || echo 5)" || status=1

echo
echo "== the end, asked while a word-file step is stuck or in a large backup"
$bin/bench/bench_end_latency "$lexvocab" "$([ -n "$quick" ] && echo 5 || echo 20)" "$large/words.dat" || status=1
exit $status
