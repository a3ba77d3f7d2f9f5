#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tessaro into build/ (or $TESSARO_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# deps.sh ends with two prefixes: libjpeg-turbo's, then that of qpdf, GoogleTest and PDFium.
prefixes="$("$root/scripts/deps.sh" | tail -n 2)"
jpeg="$(head -n 1 <<<"$prefixes")"
deps="$(tail -n 1 <<<"$prefixes")"
build="${TESSARO_BUILD:-$root/build}"
# ccache, where it is installed, lets several checkouts of the tree share their compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
if [ ! -f "$build/build.ninja" ] || ! grep -q "TESSARO_DEPS:PATH=$deps\$" "$build/CMakeCache.txt" 2>/dev/null ||
   ! grep -q "TESSARO_JPEG:PATH=$jpeg\$" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DTESSARO_DEPS="$deps" -DTESSARO_JPEG="$jpeg" "${launcher[@]}" >/dev/null
fi
# TESSARO_JOBS limits the compile jobs (several builds sharing one machine).
jobs=()
[ -n "${TESSARO_JOBS:-}" ] && jobs=(-j "$TESSARO_JOBS")
cmake --build "$build" -- -k 0 "${jobs[@]}" "$@"
