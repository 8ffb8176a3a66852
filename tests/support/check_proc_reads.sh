#!/bin/sh
# Every read of /proc in the tests goes through proc_path() (linux_proc.h),
# which fails a test that reads /proc without its linux-proc label: a path
# spelt out anywhere else would slip past that check.
# Usage: check_proc_reads.sh TESTS_DIR
set -u
found=$(grep -rn --include='*.cpp' --include='*.h' '"/proc' "$1" | grep -v '/support/linux_proc\.h:')
[ -z "$found" ] || { echo "read /proc through proc_path() (tests/support/linux_proc.h):"; echo "$found"; exit 1; }
echo "every /proc path of the tests comes from proc_path()"
