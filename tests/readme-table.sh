#!/usr/bin/env bash
# Checks that every test the "Behaviour on bad input" table of docs/bad-input.md names is a test of this build.
#   readme-table.sh docs/bad-input.md BUILD_DIR
# A name ending in "/*" stands for every case of a table-driven test and must match at least one.
set -euo pipefail
table_file=$1 build=$2
known=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  *#.*//; s/ *$//')
# The section runs to the next "## " heading, or to the end of the file when it is the last section.
names=$(sed -n '/^## Behaviour on bad input/,/^## /p' "$table_file" | grep '^|' | awk -F' \\| ' '{print $NF}' |
        grep -o '`[^`]*`' | tr -d '`' | sort -u)
[ -n "$names" ] || { echo "no test names found in the table of $table_file"; exit 1; }
missing=0
while read -r name; do
  if [[ $name == */\* ]]; then
    grep -qF -- "${name%\*}" <<<"$known" && continue
  else
    grep -qxF -- "$name" <<<"$known" && continue
  fi
  echo "named in $table_file but not a test: $name"
  missing=1
done <<<"$names"
echo "$(wc -l <<<"$names") test names checked"
exit "$missing"
