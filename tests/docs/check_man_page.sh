#!/bin/sh
# The man page formats without a single warning, and man-db finds its NAME
# line (what whatis and apropos show).
# Usage: check_man_page.sh PAGE
set -u
page=$1

for tool in groff lexgrog; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipped"; exit 77; }
done

if ! warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1); then
  echo "groff failed on $page:"; echo "$warnings"; exit 1
fi
if [ -n "$warnings" ]; then
  echo "groff warned about $page:"; echo "$warnings"; exit 1
fi

if ! name=$(lexgrog "$page" 2>&1); then
  echo "lexgrog found no NAME line in $page:"; echo "$name"; exit 1
fi
case $name in
  *': "lexvocab - '?*'"') echo "$name" ;;
  *) echo "lexgrog read an unexpected NAME line: $name"; exit 1 ;;
esac
