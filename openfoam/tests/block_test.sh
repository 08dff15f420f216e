#!/usr/bin/env bash
# The adapter under OpenFOAM on the block case: it loads, drives the plug-in, and every moved mesh passes
# checkMesh, serial and on two processors; the decomposed run ends with the serial run's points (the
# processors agree on every vane's push and every shared point's ID).
#   block_test.sh ADAPTER PLUGIN PROFILE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v moveMesh >/dev/null || { echo "no OpenFOAM programs: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export WM_PROJECT_DIR=/usr/share/openfoam FSI_FOAM_ADAPTER="$1" FSI_PLUGIN="$2"
steps=6
for procs in 1 2; do
  dir="$work/p$procs"
  "$here/make-block-case" "$dir" "$3" "$1" "$2" "$steps"
  (cd "$dir" && blockMesh >log.blockMesh 2>&1)
  "$here/../run-case" "$dir" --procs "$procs"
  [ "$(grep -c "fsiVaneMotion: time .* pushes" "$dir/log/moveMesh")" -eq "$steps" ]
done
last="$(ls -d "$work/p1"/[0-9]* | sort -g | tail -1)"
cmp "$last/polyMesh/points" "$work/p2/$(basename "$last")/polyMesh/points"
echo "serial and decomposed runs end on the same points"
