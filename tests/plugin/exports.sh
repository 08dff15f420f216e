#!/usr/bin/env bash
# The plug-in's dynamic symbol table holds exactly the names of the export list: the entry points and the
# host-visible globals, under their plain names, and nothing else.
set -euo pipefail
library=$1 map=$2
expected=$(sed -n '/global:/,/local:/{/global:\|local:/d;p}' "$map" | tr ';' '\n' | tr -d ' ' | grep -v '^$' | sort)
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exported symbols, as listed"
