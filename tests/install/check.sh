#!/usr/bin/env bash
# Installs a finished build (the first argument, e.g. build/check) into a temporary prefix and builds
# the program of tests/install against it twice, through find_package(qdapi) and through
# `pkg-config qdapi`, and runs both and the installed pellum-id; fails on the first step that fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: tests/install/check.sh BUILD-DIRECTORY}
source=$PWD/tests/install
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/qdapi-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
echo "install check: installed $(grep -c '^-- Installing' "$work/install.log") files into a temporary prefix"

# Nothing installed may lean on the build tree: the only run paths are relative to the files themselves.
for file in $(find "$prefix" -type f \( -path "$prefix/bin/*" -o -name 'lib*.so*' \)); do
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    case "$entry" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) echo "install check: $file has the run path \"$runpath\"" >&2; exit 1 ;;
    esac
  done
done

# The installed tool runs from its bin folder.
"$prefix/bin/pellum-id" create --name "Install Check/Example" --no-password "$work/check.id" >/dev/null
"$prefix/bin/pellum-id" show "$work/check.id" | grep "^Name: CN=Install Check/O=Example$" >/dev/null

# find_package(qdapi)
cmake -S "$source" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
"$work/cmake/consumer"

# pkg-config qdapi
pc=$(find "$prefix" -name qdapi.pc)
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046
"$cxx" -std=c++20 -Wall -Wextra -Werror "$source/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs qdapi) \
  -Wl,-rpath,"$(pkg-config --variable=libdir qdapi)"
"$work/consumer-pc"

# The README's first program, built with the README's own command against the installed library, and
# the bridge's Java classes installed as a jar.
cp examples/first.cpp examples/check.h "$work/"
(cd "$work" && "$cxx" -std=c++20 first.cpp -o first $(pkg-config --cflags --libs qdapi) \
  -Wl,-rpath,"$(pkg-config --variable=libdir qdapi)")
mkdir "$work/first-data"
[ "$("$work/first" "$work/first-data")" = "Hello from a first program: 42" ]
if [ -f "$build/qdsync.jar" ]; then
    "${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}/bin/jar" tf "$prefix/share/java/qdsync.jar" | grep -q 'com/ulvex/harlowen/Conduit/QD/pellumjni/PellumJava.class'
fi
echo "install check: the first program and the bridge's jar"
