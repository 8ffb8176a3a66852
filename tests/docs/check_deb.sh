#!/bin/sh
# Makes the Debian package from a built tree with cpack and checks it: its
# name and fields, the two files it installs, and that the binary it unpacks
# is stripped and runs.
# Usage: check_deb.sh CPACK BUILD_DIR SCRATCH_DIR VERSION
set -u
cpack=$1 build=$2 scratch=$3 version=$4

for tool in dpkg dpkg-deb dpkg-shlibdeps readelf gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipped"; exit 77; }
done

fail() { echo "$*"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }

deb=$scratch/out/lexvocab_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -l "$scratch/out"; fail "no $deb"; }

[ "$(dpkg-deb -f "$deb" Package)" = lexvocab ] || fail "Package is not lexvocab"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"

dpkg-deb -c "$deb" >"$scratch/contents" || fail "dpkg-deb -c failed"
for path in ./usr/bin/lexvocab ./usr/share/man/man1/lexvocab.1.gz; do
  grep -q " $path\$" "$scratch/contents" || { cat "$scratch/contents"; fail "$path is not in the package"; }
done

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
binary=$scratch/root/usr/bin/lexvocab
[ -x "$binary" ] || fail "$binary is not executable"
readelf -S "$binary" | grep -q '\.symtab' && fail "$binary is not stripped"
# Without a terminal it refuses at once, and says why: proof that it runs.
message=$("$binary" </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "the unpacked binary exited with $status, not 1"
[ "$message" = "lexvocab: standard input is not a terminal" ] || fail "the unpacked binary said: $message"

gzip -dc "$scratch/root/usr/share/man/man1/lexvocab.1.gz" | head -n 1 | grep -q '^\.TH LEXVOCAB 1 ' ||
  fail "the packaged man page does not start with its .TH line"

echo "$deb is good:"
cat "$scratch/contents"
