#!/usr/bin/env bash
# Configures this source tree with -DFSI_BUILD_HOST=OFF in a scratch folder, then builds and installs the
# plug-in: what a solver vendor builds needs GLM, and GoogleTest for the tests, but nothing of fsi-host's.
# Each of fsi-host's packages gets a find module that ends the configure when it is looked up at all, so a
# lookup that is QUIET or optional is caught as surely as a REQUIRED one.
#   library-alone.sh SOURCE_DIR CMAKE CTEST GENERATOR CXX_COMPILER
set -euo pipefail
source=$1 cmake=$2 ctest=$3 generator=$4 compiler=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build prefix=$scratch/prefix

mkdir "$scratch/modules"
for package in CLI11 nlohmann_json MPI VTK; do
  echo "message(FATAL_ERROR \"${package} is looked up, but the build without fsi-host must not need it\")" \
    >"$scratch/modules/Find${package}.cmake"
done

"$cmake" -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Release -DFSI_BUILD_HOST=OFF \
  -DCMAKE_MODULE_PATH="$scratch/modules" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=OFF

# A plain name of a target that is not there would only fail at link time.
if grep -rqs fsi_host_core "$build"; then
  echo "the build without fsi-host still links its core"
  exit 1
fi
tests=$("$ctest" --test-dir "$build" -N)
if grep -q ' host\.' <<<"$tests"; then
  echo "the build without fsi-host still has its tests"
  exit 1
fi
grep -q ' plugin\.exports$' <<<"$tests" || { echo "the plug-in's own tests are missing"; exit 1; }

"$cmake" --build "$build" --target zarno_udf_fsi -j 2
"$cmake" --install "$build" --prefix "$prefix"
find "$prefix" -name libzarno_udf_fsi.so | grep -q . || { echo "no libzarno_udf_fsi.so installed"; exit 1; }
[ -f "$prefix/include/zarno_udf_fsi/fsi_user_defined_functions.h" ] || { echo "no header installed"; exit 1; }
if [ -e "$prefix/bin/fsi-host" ]; then
  echo "fsi-host is installed"
  exit 1
fi
echo "the plug-in configures, builds and installs without CLI11, nlohmann-json, MPI and VTK"
