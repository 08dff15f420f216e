#!/usr/bin/env bash
# Configures this source tree with -DFSI_BUILD_HOST=OFF in a scratch folder, then builds and installs the
# plug-in: what a solver vendor builds needs GLM, and GoogleTest for the tests, but nothing of fsi-host's.
# Each of fsi-host's packages gets a find module that ends the configure when it is looked up at all, so a
# lookup that is QUIET or optional is caught as surely as a REQUIRED one.
# Then builds a vendor's small program against the installed tree (tests/package), once through the CMake
# package and once through pkg-config and the compiler alone, and runs both.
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

version=$(sed -n 's/^project(zarno_udf_fsi VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
soname=libzarno_udf_fsi.so.$(cut -d. -f1,2 <<<"$version")
[ -n "$(find "$prefix" -name "$soname")" ] || { echo "no $soname installed"; exit 1; }

consumer=$scratch/consumer
"$cmake" -S "$source/tests/package" -B "$consumer" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DFSI_VERSION="$version"
grep -q "^zarno_udf_fsi_DIR:PATH=$prefix/" "$consumer/CMakeCache.txt" ||
  { echo "the consumer found a zarno_udf_fsi package outside the scratch prefix"; exit 1; }
"$cmake" --build "$consumer"
readelf -d "$consumer/consumer" | grep -qF "Shared library: [$soname]" ||
  { echo "the consumer does not load the library by its soname $soname"; exit 1; }
"$consumer/consumer"

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name zarno_udf_fsi.pc)")
export PKG_CONFIG_PATH
[ "$(pkg-config --modversion zarno_udf_fsi)" = "$version" ] ||
  { echo "zarno_udf_fsi.pc says version $(pkg-config --modversion zarno_udf_fsi), not $version"; exit 1; }
# shellcheck disable=SC2046 # the flags are words of their own
c++ -Wall -Wextra -Werror -o "$scratch/consumer-pc" "$source/tests/package/main.cpp" \
  $(pkg-config --cflags --libs zarno_udf_fsi)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir zarno_udf_fsi) "$scratch/consumer-pc"

echo "the plug-in configures, builds and installs without CLI11, nlohmann-json, MPI and VTK," \
  "and a program builds and runs against it through its CMake package and through pkg-config"
