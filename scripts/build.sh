#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tessaro into build/ (or $TESSARO_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$("$root/scripts/deps.sh" | tail -n 1)"
build="${TESSARO_BUILD:-$root/build}"
# ccache, where it is installed, lets several checkouts of the tree share their compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
if [ ! -f "$build/build.ninja" ] || ! grep -q "TESSARO_DEPS:PATH=$deps\$" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DTESSARO_DEPS="$deps" "${launcher[@]}" >/dev/null
fi
# TESSARO_JOBS limits the compile jobs (several builds sharing one machine).
jobs=()
[ -n "${TESSARO_JOBS:-}" ] && jobs=(-j "$TESSARO_JOBS")
cmake --build "$build" -- -k 0 "${jobs[@]}" "$@"
