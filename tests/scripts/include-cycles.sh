#!/usr/bin/env bash
# The plug-in's parts include one another without a cycle: the entry layer (the files at the top of fsi/)
# uses the subsystems, the subsystems (one per subfolder) may use each other one way only, and contract.h,
# machine.h and log.h, which every part may include, include none of them. Each quoted include is resolved
# as the compiler does (beside the including file, then from fsi/), and must stay inside fsi/.
# Prints the edges between parts, or the parts on a cycle.
#   include-cycles.sh FSI_DIR
set -euo pipefail
root=$(realpath "$1")

part() {
  local relative=${1#"$root"/}
  case $relative in
    */*) echo "${relative%%/*}" ;;
    contract.h | machine.h | log.h) echo "$relative" ;;
    *) echo entry ;;
  esac
}

edges=$(
  find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) | sort | while read -r file; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | while read -r name; do
      target=$(realpath -m "$(dirname "$file")/$name")
      [ -f "$target" ] || target=$(realpath -m "$root/$name")
      if [ ! -f "$target" ] || [[ $target != "$root"/* ]]; then
        echo "${file#"$root"/}: \"$name\" is not a file of fsi/" >&2
        exit 1
      fi
      from=$(part "$file") to=$(part "$target")
      [ "$from" = "$to" ] || echo "$from $to"
    done
  done | sort -u
)

# tsort orders the parts so that each comes before what it includes, and names the parts of any cycle.
if ! cycle=$(tsort <<<"$edges" 2>&1 >/dev/null); then
  echo "$cycle"
  echo "the parts of fsi/ above include one another in a cycle"
  exit 1
fi
echo "${edges// / -> }"
echo "no include cycle among the parts of fsi/: $(tsort <<<"$edges" | tr '\n' ' ')"
