#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and its tests, and runs every test under Wine on a
# private Xvfb display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${TESSARO_BUILD:-$root/build}"
source "$root/scripts/wine-env.sh"
tessaro_wine_prefix
tessaro_start_display
wineserver -p 2>/dev/null || true   # keep one wineserver for the whole run
cleanup() { wineserver -k 2>/dev/null || true; tessaro_stop_display; }
trap cleanup EXIT
status=0
ctest --test-dir "$build" --output-on-failure -j "${TESSARO_TEST_JOBS:-$(nproc)}" "$@" || status=$?
exit $status
