#!/usr/bin/env bash
# The adapter lives in the solver's process, which opens it RTLD_GLOBAL: its dynamic symbol table holds the
# motion solver's type and nothing else of ours (the driver, the case model, the fluid mesh, what they
# instantiate), and few symbols at all.
#   exports_test.sh ADAPTER ARCHIVE...    ARCHIVE: the static libraries linked into the adapter
set -euo pipefail
adapter=$1
shift
limit=36
exported=$(nm -D --defined-only "$adapter" | awk '{print $3}' | sort -u)
# Every symbol the archives define, hidden or not: nm shows visibility in neither case.
ours=$(nm --defined-only "$@" | awk 'NF == 3 && $2 ~ /^([A-Z]|u)$/ {print $3}' | sort -u)
[ -n "$ours" ] || { echo "no symbols in $*"; exit 1; }
failed=0
count=$(grep -c . <<<"$exported" || true)
if [ "$count" -gt "$limit" ]; then
  echo "$count exported symbols, more than $limit"
  failed=1
fi
leaked=$(comm -12 <(echo "$exported") <(echo "$ours"))
if [ -n "$leaked" ]; then
  echo "exported from the static libraries:"
  c++filt <<<"$leaked"
  failed=1
fi
named=$(c++filt <<<"$exported" | grep -v fsiVaneMotion |
        grep -E 'checkCase|layOut|writeMachineCase|Profile|contract|VaneDriver|fsiFoam|FluidMesh|Plugin|nlohmann|glm' ||
        true)
if [ -n "$named" ]; then
  echo "ours, outside the motion solver:"
  echo "$named"
  failed=1
fi
if ! c++filt <<<"$exported" | grep -qx 'Foam::fsiVaneMotion::typeName'; then
  echo "Foam::fsiVaneMotion::typeName is not exported"
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "$count exported symbols:"
c++filt <<<"$exported"
