#!/usr/bin/env bash
# Makes sure the packages the build needs are installed, and, unless
# --build-only is given, those the tests, the Debian package and the
# screenshots use too: as root it installs what is missing; otherwise it
# names the command to run. Only what is listed and what it depends on is
# installed, not what it recommends: each tool a test or a make target runs
# comes from a package listed here or a dependency of one (groff-base holds
# the groff that formats the manual for a terminal; the groff package would
# add X11 and its recommends ImageMagick and Ghostscript; nano is the real
# editor the --edit test drives; the Windows build's cross compiler, the
# wine that runs its tests, and googletest, the GoogleTest source it builds
# them with).
set -euo pipefail

build_packages=(cmake ninja-build g++ make)
test_packages=(pkg-config libgtest-dev libvterm-dev clang libclang-rt-dev clang-tidy clang-format cppcheck
               dpkg-dev lintian groff-base man-db librsvg2-bin fonts-dejavu-core nano strace
               g++-mingw-w64-x86-64-posix wine64 googletest)

case "${1-}" in
  --build-only) packages=("${build_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them as root (with su - where there is no sudo):" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
