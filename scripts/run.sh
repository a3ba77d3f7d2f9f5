#!/usr/bin/env bash
# Builds Tessaro and starts it under Wine on the given files, or on the sample document.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" Tessaro
build="${TESSARO_BUILD:-$root/build}"
source "$root/scripts/wine-env.sh"
tessaro_wine_prefix
files=("$@")
if [ ${#files[@]} -eq 0 ]; then files=("$root/examples/sample.pdf"); fi
args=()
for f in "${files[@]}"; do
  if [ -e "$f" ]; then args+=("$(winepath -w "$(readlink -f "$f")" 2>/dev/null)"); else args+=("$f"); fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting Xvfb. Set DISPLAY to see the window." >&2
  tessaro_start_display
  trap tessaro_stop_display EXIT
fi
exec_status=0
wine "$build/bin/Tessaro.exe" "${args[@]}" || exec_status=$?
exit $exec_status
