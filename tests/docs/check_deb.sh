#!/bin/sh
# Makes the Debian package from a built tree with cpack and checks it: its
# name and fields, the files it installs, that the binary it unpacks is
# stripped and runs, that its changelog is for this version, that a second
# run gives the same bytes, and so does a copy of the source built in
# another folder under another umask, and, where lintian is installed, that
# lintian finds no error and no warning.
# Usage: check_deb.sh CPACK BUILD_DIR SCRATCH_DIR VERSION SOURCE_DIR CMAKE GENERATOR CXX BUILD_TYPE
set -u
cpack=$1 build=$2 scratch=$3 version=$4 source=$5 cmake=$6 generator=$7 cxx=$8 build_type=$9

for tool in dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog readelf gzip cmp tar; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipped"; exit 77; }
done

fail() { echo "$*"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
# Makes the package of the build in $1 into $scratch/$2, with the
# environment given after them.
make_deb_of() {
  tree=$1 out=$scratch/$2; shift 2
  env "$@" "$cpack" --config "$tree/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
    { cat "$out.log"; fail "cpack failed"; }
  deb=$out/lexvocab_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { ls -l "$out"; fail "no $deb"; }
}
make_deb() { make_deb_of "$build" "$@"; }

# The source as it is checked out (changes not committed yet included),
# copied to $1, configured and built there as the build under test was.
build_copy_in() {
  copy=$1
  mkdir -p "$copy/source"
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$copy/source" -xf - ||
    fail "the source could not be copied to $copy"
  { "$cmake" -S "$copy/source" -B "$copy/build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
      -DCMAKE_CXX_COMPILER="$cxx" -DLEXVOCAB_TESTS=OFF && "$cmake" --build "$copy/build"; } >"$copy.log" 2>&1 ||
    { cat "$copy.log"; fail "the copy in $copy did not build"; }
}

# Without SOURCE_DATE_EPOCH the time stamps are the commit's date: the same
# bytes as with it set to that date, whenever cpack runs.
if commit_time=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
  make_deb dated SOURCE_DATE_EPOCH="$commit_time"
  dated=$deb
  make_deb out -u SOURCE_DATE_EPOCH
  cmp "$dated" "$deb" || fail "the package made without SOURCE_DATE_EPOCH differs from the one dated $commit_time"
  # Nor do the folder it is built in and the builder's umask show: no source
  # path is left in it, and no mode is taken from the umask.
  this_umask=$(umask) other_umask=077
  [ "$this_umask" = 0077 ] && other_umask=022
  (
    umask $other_umask
    build_copy_in "$scratch/elsewhere"
    make_deb_of "$scratch/elsewhere/build" elsewhere-deb SOURCE_DATE_EPOCH="$commit_time"
    cmp "$dated" "$deb" || fail "the package built from a copy of the source in $scratch/elsewhere" \
      "under umask $other_umask differs from the one built in $source under umask $this_umask"
  ) || exit 1
  deb=$dated
else
  echo "$source is no git checkout: reproducibility not checked"
  make_deb out -u SOURCE_DATE_EPOCH
fi

[ "$(dpkg-deb -f "$deb" Package)" = lexvocab ] || fail "Package is not lexvocab"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"

dpkg-deb -c "$deb" >"$scratch/contents" || fail "dpkg-deb -c failed"
for path in ./usr/bin/lexvocab ./usr/share/man/man1/lexvocab.1.gz ./usr/share/doc/lexvocab/copyright \
            ./usr/share/doc/lexvocab/changelog.gz ./usr/share/lintian/overrides/lexvocab \
            ./usr/share/bash-completion/completions/lexvocab; do
  grep -q " $path\$" "$scratch/contents" || { cat "$scratch/contents"; fail "$path is not in the package"; }
done

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
binary=$scratch/root/usr/bin/lexvocab
[ -x "$binary" ] || fail "$binary is not executable"
readelf -S "$binary" | grep -q '\.symtab' && fail "$binary is not stripped"
readelf -S "$binary" | grep -q '\.comment' && fail "$binary keeps its .comment section"
# Without a terminal it refuses at once, and says why: proof that it runs.
message=$("$binary" </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "the unpacked binary exited with $status, not 1"
[ "$message" = "lexvocab: standard input is not a terminal" ] || fail "the unpacked binary said: $message"

cmp "$scratch/root/usr/share/bash-completion/completions/lexvocab" "$source/packaging/lexvocab.bash-completion" ||
  fail "the packaged bash completion is not packaging/lexvocab.bash-completion"

gzip -dc "$scratch/root/usr/share/man/man1/lexvocab.1.gz" | head -n 1 | grep -q '^\.TH LEXVOCAB 1 ' ||
  fail "the packaged man page does not start with its .TH line"

doc=$scratch/root/usr/share/doc/lexvocab
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
gzip -dc "$doc/changelog.gz" >"$scratch/changelog" || fail "changelog.gz does not unpack"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) || fail "dpkg-parsechangelog failed"
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is $changelog_version, not $version"

if command -v lintian >/dev/null; then
  # Overridden tags are not shown; any other error or warning fails. Its
  # temporary files go in the scratch folder, which holds all this check makes.
  mkdir -p "$scratch/lintian-tmp"
  TMPDIR=$scratch/lintian-tmp lintian --pedantic --fail-on error,warning "$deb" || fail "lintian failed with status $?"
  echo "lintian --pedantic: no error and no warning"
else
  echo "lintian is not installed: the package was not linted"
fi

echo "$deb is good:"
cat "$scratch/contents"
