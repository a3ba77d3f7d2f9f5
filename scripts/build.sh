#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tessaro into build/ (or $TESSARO_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$("$root/scripts/deps.sh" | tail -n 1)"
build="${TESSARO_BUILD:-$root/build}"
if [ ! -f "$build/build.ninja" ] || ! grep -q "TESSARO_DEPS:PATH=$deps\$" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DTESSARO_DEPS="$deps" >/dev/null
fi
# TESSARO_JOBS limits the compile jobs (several builds sharing one machine).
jobs=()
[ -n "${TESSARO_JOBS:-}" ] && jobs=(-j "$TESSARO_JOBS")
cmake --build "$build" -- -k 0 "${jobs[@]}" "$@"
