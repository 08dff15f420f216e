#!/usr/bin/env bash
# A generated case that moves under moveMesh stops before its first step once its stator profile is gone:
# moveMesh exits non-zero and says which file is missing, rather than moving the vanes against an empty
# contour into cells of negative volume.
#   refusal_test.sh FSI_HOST RUN_CASE ADAPTER PLUGIN
set -euo pipefail
command -v moveMesh >/dev/null || { echo "no OpenFOAM programs: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export WM_PROJECT_DIR=/usr/share/openfoam FSI_FOAM_ADAPTER="$3" FSI_PLUGIN="$4"
case_dir="$work/case"
"$1" openfoam "$case_dir" --steps 36 >"$work/generate.log"
# The case as written moves: the refusal below is the profile's, not any case's.
"$2" "$case_dir" --steps 1 >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }

rm "$case_dir/case_profile.csv"
rm -rf "$case_dir"/[1-9]* "$case_dir/0."[0-9]*
status=0
(cd "$case_dir" && LD_LIBRARY_PATH="$(dirname "$3")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" moveMesh) \
  >"$work/refused.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "moveMesh moved a case without its profile:"; tail -20 "$work/refused.log"; exit 1
fi
if ! grep -q "case_profile.csv is missing" "$work/refused.log"; then
  echo "moveMesh failed ($status) without naming case_profile.csv:"; tail -20 "$work/refused.log"; exit 1
fi
if grep -q "fsiVaneMotion: time" "$work/refused.log"; then
  echo "moveMesh took a step before refusing:"; tail -20 "$work/refused.log"; exit 1
fi
echo "moveMesh refused the case ($status):"
grep -A2 "case_profile.csv is missing" "$work/refused.log"
