#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix. CTest uses it as the
# cross-compiling emulator; the program's exit code is passed through.
#
# The output goes through a file, not a pipe: Wine's helper processes (explorer, services)
# inherit the program's handles and outlive it, and a pipe held by them would keep the caller
# waiting after the program has ended.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/wine-env.sh"
tessaro_wine_prefix
out="$(mktemp)"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" wine "$@" >"$out" 2>&1 </dev/null
else
  wine "$@" >"$out" 2>&1 </dev/null
fi
rc=$?
cat "$out"
rm -f "$out"
exit $rc
