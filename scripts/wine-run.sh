#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix. CTest uses it as the
# cross-compiling emulator; the program's Windows exit code is passed through.
#
# The output goes through a file, not a pipe: Wine's helper processes (explorer, services)
# inherit the program's handles and outlive it, and a pipe held by them would keep the caller
# waiting after the program has ended.
#
# A program in the build's bin folder is started through exit_relay.exe beside it: Wine ends a
# process's Unix side with SIGKILL when it lingers after its last thread, so on a busy machine
# the Unix status of a program that passed can be 137; the relay writes the Windows exit code
# into a file, and that code decides.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/wine-env.sh"
tessaro_wine_prefix

# A Unix path as Wine's Z: drive shows it.
dos_path() {
  local p="$1"
  [[ "$p" == /* ]] || p="$PWD/$p"
  printf 'Z:%s' "${p//\//\\}"
}

run=(wine "$@")
work=""
relay="$(dirname "$1")/exit_relay.exe"
if [[ "$1" == *.exe && -f "$relay" && "$(basename "$1")" != exit_relay.exe ]]; then
  work="$(mktemp -d)"
  code="$work/exit-code"
  run=(wine "$relay" "$(dos_path "$code")" "$(dos_path "$1")" "${@:2}")
fi

run_once() {
  local out
  out="$(mktemp)"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}" >"$out" 2>&1 </dev/null
  else
    "${run[@]}" >"$out" 2>&1 </dev/null
  fi
  rc=$?
  printed=0
  [ -s "$out" ] && printed=1
  # A test program that began its tests but never said they had all run ended in the middle of
  # one (a thread that takes the process down under Wine can leave its exit code at 0).
  cut_short=0
  if grep -q '^\[==========\] Running ' "$out" && ! grep -q '^\[==========\] .* ran\.' "$out"; then cut_short=1; fi
  cat "$out"
  rm -f "$out"
}

run_once
if [ -n "$work" ] && [ ! -s "$code" ] && { ((rc == 137)) || ((printed == 0)); }; then
  # Wine killed the relay itself before it wrote the code, or ended it before the program printed
  # a thing (both seen on a heavily loaded machine): the program's result is unknown, so it runs
  # once more, after any copy of it the relay left running has ended.
  echo "[wine-run] Wine ended the relay before the exit code of $(basename "$1") was known; running it again" >&2
  while pgrep -f -- "$(dos_path "$1" | sed 's/[][\\.^$*]/\\&/g')" >/dev/null; do sleep 0.5; done
  run_once
fi
if [ -n "$work" ]; then
  windows_rc=""
  [ -f "$code" ] && windows_rc="$(tr -dc '0-9' <"$code")"
  rm -rf "$work"
  if [ -n "$windows_rc" ]; then
    # An exit code that is a multiple of 256 must not read as success.
    if ((windows_rc == 0)); then rc=0
    elif ((windows_rc % 256 == 0)); then rc=1
    else rc=$((windows_rc % 256)); fi
  elif ((rc == 0)); then
    rc=1  # the relay ended without a code
  fi
fi
if ((cut_short == 1 && rc == 0)); then
  echo "[wine-run] $(basename "$1") ended before all of its tests had run" >&2
  rc=1
fi
exit $rc
