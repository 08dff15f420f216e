#!/usr/bin/env bash
# The project takes its packages from wherever the machine's own apt configuration points, and names no
# archive itself: no host of the machine's apt sources appears in the tracked files, and openfoam-setup
# on a machine whose apt configuration has no source stops with a message naming where it looked.
#   apt-sources.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

hosts=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' 2>/dev/null |
  sed -E 's|^[a-z+]+://([^/:]+).*|\1|' | sort -u)
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  for host in $hosts; do
    if git -C "$source" grep -n -i -F "$host"; then
      echo "the tracked files above name the package archive host $host"
      failed=1
    fi
  done
fi

mkdir "$scratch/parts"
touch "$scratch/parts/other.list"
cat >"$scratch/apt.conf" <<CONF
Dir::Etc::sourcelist "$scratch/sources.list";
Dir::Etc::sourceparts "$scratch/parts";
CONF
status=0
message=$(APT_CONFIG="$scratch/apt.conf" FSI_OPENFOAM_DIR="$scratch/cache" \
  "$source/scripts/openfoam-setup" 2>&1 >/dev/null) || status=$?
if [ "$status" -eq 0 ]; then
  echo "openfoam-setup went on without an apt source"
  failed=1
fi
for looked in "$scratch/sources.list" "$scratch/parts/other.list"; do
  if ! grep -qF "$looked" <<<"$message"; then
    echo "openfoam-setup's message does not name $looked: $message"
    failed=1
  fi
done
exit "$failed"
