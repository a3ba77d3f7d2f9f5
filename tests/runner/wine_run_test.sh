#!/usr/bin/env bash
# scripts/wine-run.sh passes a program's arguments on as they are and its Windows exit code
# back, also when Wine ends the program's Unix side with SIGKILL after the program has ended
# (simulated by a `wine` that always ends with 137), runs it again when Wine killed the relay
# before the code was known, and starts it in the same console state as Wine does.
#   wine_run_test.sh BIN_FOLDER
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
probe="$1/exit_code_probe.exe"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Windows exit code -> the runner's status: a multiple of 256 must not read as success.
check_codes() {
  local code want rc
  for pair in 0:0 3:3 255:255 256:1 512:1 0xC0000005:5; do
    code="${pair%%:*}" want="${pair##*:}"
    "$root/scripts/wine-run.sh" "$probe" "$code" >/dev/null
    rc=$?
    [ "$rc" = "$want" ] || fail "$1: exit code $code gave $rc, not $want"
  done
}

check_codes "plain wine"
output="$("$root/scripts/wine-run.sh" "$probe" 0 "a b" 'q"x' 中文 '' 'back\slash\' | tr -d '\r')"
expected=$'[0]\n[a b]\n[q"x]\n[中文]\n[]\n[back\\slash\\]'
[ "$output" = "$expected" ] || fail "arguments came through as: $output"

# A console program the tested program starts gets no console window, as when Wine starts the
# tested program directly: such windows would come up on the test display.
source "$root/scripts/wine-env.sh"
direct="$(wine "$probe" console </dev/null 2>&1 | tr -d '\r')"
relayed="$("$root/scripts/wine-run.sh" "$probe" console | tr -d '\r')"
[ "$relayed" = "child-console-window=0" ] || fail "through the runner: $relayed (started directly: $direct)"

# A wine whose Unix status is always that of a process killed after its end.
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
real_wine="$(command -v wine)"
printf '#!/usr/bin/env bash\n"%s" "$@"\nexit 137\n' "$real_wine" >"$fake/wine"
chmod +x "$fake/wine"
PATH="$fake:$PATH" check_codes "wine killed after the end"

# A wine that is killed before the relay wrote the code, the first time only: the program runs
# once more and its code decides.
printf '#!/usr/bin/env bash\nif [ ! -e "%s/killed" ]; then touch "%s/killed"; exit 137; fi\n"%s" "$@"\n' \
  "$fake" "$fake" "$real_wine" >"$fake/wine"
output="$(PATH="$fake:$PATH" "$root/scripts/wine-run.sh" "$probe" 3 2>&1)"
rc=$?
[ "$rc" = 3 ] || fail "killed before the code: gave $rc, not 3"
[[ "$output" == *"running it again"* ]] || fail "killed before the code: no second run said: $output"

[ "$failures" = 0 ] && echo "wine-run: all cases passed"
exit $((failures > 0))
