#!/usr/bin/env bash
# Runs a save benchmark of real documents in rounds beside qpdf's own command for the same work,
# the three taking turns at going first, and prints every round, the medians with their spread
# [min-max], the median of the rounds' ratios (Tessaro over qpdf, time and peak memory) and the
# machine's load before and after. Tessaro runs under Wine (bench_split or bench_save_merge, timed
# inside the process, Wine's start left out); qpdf runs as the host's native command (timed with
# its start, which favours qpdf) and as the same command built for Windows with the program's qpdf
# (bench_qpdf, under Wine and timed as the program is).
#
#   bench/against_qpdf.sh <build dir> split <rounds> file.pdf
#   bench/against_qpdf.sh <build dir> merge <rounds> a.pdf b.pdf ...
#   bench/against_qpdf.sh <build dir> turn  <rounds> file.pdf pages
#   bench/against_qpdf.sh <build dir> compress <rounds> file.pdf
#   bench/against_qpdf.sh <build dir> window-merge <rounds> a.pdf b.pdf ...
#   bench/against_qpdf.sh <build dir> window-compress <rounds> file.pdf
#
# turn: every page turned a quarter; when `pages` is the file's own page count, the save writes the
# file in place and qpdf turns it in place (qpdf --rotate=+90 in.pdf out.pdf); otherwise the file's
# pages are repeated up to `pages`, by both through a copy of every page. compress: the compress
# job's save (Flate recompressed at level 9, object streams generated, pictures recompressed)
# beside qpdf's own recompression with the same settings. window-merge: the files opened together
# in Tessaro.exe's window (on its own display) and saved as a user saves them; the time runs from
# the save to the window taking input again (the saved file reopened, its first page read), and
# "rest read at" to the rest of the saved file read too; the peak is the whole process's resident
# memory, as qpdf's is. window-compress: the same for the window's Compress of one file, beside
# qpdf's recompression as in compress.
#
# QPDF   the qpdf to measure (default: qpdf on the PATH)
# QPDF_OPTIONS  options given to both qpdf commands before the output, e.g.
#        --object-streams=generate: qpdf then writes object streams, as the program always does
# LIMIT  seconds each command may take (default 3600); one that takes longer is stopped
#
# A round in which either side did not finish (refused, failed, or stopped at the limit) is
# printed with the reason and left out of the medians; the script then ends with status 1.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
mode="$2"
rounds="$3"
shift 3
qpdf="${QPDF:-qpdf}"
read -r -a options <<<"${QPDF_OPTIONS:-}"
limit="${LIMIT:-3600}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

peer=()
ours=()
wine_peer=()
case "$mode" in
  split)
    peer=("$qpdf" --split-pages "${options[@]}" "$1" "$work/qpdf/page-%d.pdf")
    wine_peer=("${peer[@]:1}")
    ours=("$build/bin/bench_split.exe" "$1" 0 "Z:${work//\//\\}\\ours")
    ;;
  merge)
    peer=("$qpdf" --empty --pages "$@" -- "${options[@]}" "$work/qpdf.pdf")
    wine_peer=("${peer[@]:1}")
    ours=("$build/bin/bench_save_merge.exe" merge "$@")
    ;;
  window-merge | window-compress)
    verb=save
    peer=("$qpdf" --empty --pages "$@" -- "${options[@]}" "$work/qpdf.pdf")
    if [ "$mode" = window-compress ]; then
      verb=compress
      peer=("$qpdf" --recompress-flate --compression-level=9 --object-streams=generate "$1" "$work/qpdf.pdf")
    fi
    wine_peer=("${peer[@]:1}")
    w="Z:${work//\//\\}"
    ours=("$build/bin/Tessaro.exe" --script "size:1100,800;idle;settled;toastdump:$w\\saving.txt;$verb:$w\\ours.pdf;ready;toastdump:$w\\ready.txt;idle;toastdump:$w\\read.txt;quit")
    for f in "$@"; do
      f="$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"
      ours+=("Z:${f//\//\\}")
    done
    source "$here/scripts/wine-env.sh"
    tessaro_start_display
    trap 'tessaro_stop_display; rm -rf "$work"' EXIT
    ;;
  turn)
    file="$1"
    want="$2"
    have="$("$qpdf" --show-npages "$file")"
    if [ "$want" -eq "$have" ]; then
      peer=("$qpdf" --rotate=+90 "${options[@]}" "$file" "$work/qpdf.pdf")
    else
      peer=("$qpdf" --empty --pages)
      left="$want"
      while [ "$left" -gt 0 ]; do
        take=$((left < have ? left : have))
        peer+=("$file" "1-$take")
        left=$((left - take))
      done
      peer+=(-- --rotate=+90 "${options[@]}" "$work/qpdf.pdf")
    fi
    wine_peer=("${peer[@]:1}")
    ours=("$build/bin/bench_save_merge.exe" turn "$file" "$want")
    ;;
  compress)
    peer=("$qpdf" --recompress-flate --compression-level=9 --object-streams=generate "$1" "$work/qpdf.pdf")
    wine_peer=("${peer[@]:1}")
    ours=("$build/bin/bench_compress.exe" --one pipeline "$1" "$("$qpdf" --show-npages "$1")" "Z:${work//\//\\}\\ours.pdf")
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

# Each sets its figures, or a reason in peer_failed / ours_failed when the work did not finish.
run_peer() {
  rm -rf "$work/qpdf" "$work/qpdf.pdf"
  mkdir -p "$work/qpdf"
  peer_failed=""
  local status=0
  timeout -k 10 "$limit" /usr/bin/time -f "%e %M" -o "$work/time" "${peer[@]}" >"$work/peer.out" 2>&1 || status=$?
  # qpdf ends with 3 when it succeeded with warnings; /usr/bin/time then puts the status first.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    peer_failed="stopped at the limit of ${limit} s"
  elif [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    peer_failed="failed with status $status: $(tail -n 1 "$work/peer.out")"
  else
    read -r seconds kb < <(tail -n 1 "$work/time")
    peer_ms=$(awk -v s="$seconds" 'BEGIN { printf "%.0f", s * 1000 }')
    peer_mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
  fi
}

# The window's peak resident memory (VmHWM, which only grows) as last read while it ran, into
# $work/peak in kB: the largest of the processes whose command line names this run's folder (the
# program's own, not the shell and the loader that started it).
watch_peak() {
  local most=0 hwm f
  echo 0 >"$work/peak"
  while :; do
    for f in $(grep -lasF "${work##*/}" /proc/[0-9]*/cmdline); do
      hwm="$(awk '/^VmHWM/ { print $2 }' "${f%/cmdline}/status" 2>/dev/null || true)"
      [ -n "$hwm" ] && [ "$hwm" -gt "$most" ] && most="$hwm" && echo "$most" >"$work/peak"
    done
    sleep 0.2
  done
}

# The window's save, timed by when its script wrote its three marks; the line run_ours reads.
window_line() {
  local times kb
  [ -f "$work/saving.txt" ] && [ -f "$work/ready.txt" ] && [ -f "$work/read.txt" ] && [ -f "$work/ours.pdf" ] || return 0
  times="$(stat -c %.3Y "$work/saving.txt" "$work/ready.txt" "$work/read.txt" | tr '\n' ' ')"
  kb="$(cat "$work/peak")"
  awk -v t="$times" -v kb="$kb" 'BEGIN { split(t, a, " ");
    printf "save in %.0f ms, peak %.0f MB, freed at %.0f ms\n", (a[2] - a[1]) * 1000, kb / 1024, (a[3] - a[1]) * 1000 }'
}

run_ours() {
  rm -rf "$work/ours" "$work/ours.pdf" "$work"/{saving,ready,read}.txt
  mkdir -p "$work/ours"
  ours_failed=""
  local status=0 line
  if [[ "$mode" = window-* ]]; then
    (trap - EXIT; watch_peak) &
    local watcher=$!
    timeout -k 10 "$limit" "$here/scripts/wine-run.sh" "${ours[@]}" >"$work/ours.out" 2>&1 || status=$?
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    window_line >>"$work/ours.out"
  else
    timeout -k 10 "$limit" "$here/scripts/wine-run.sh" "${ours[@]}" >"$work/ours.out" 2>&1 || status=$?
  fi
  line="$(grep -E ' in [0-9.]+ ms, peak ' "$work/ours.out" | tail -n 1 || true)"
  # bench_compress --one prints its milliseconds, peak MB and output MB alone on a line.
  if [ "$mode" = compress ]; then
    line="$(tr -d '\r' <"$work/ours.out" | grep -E '^[0-9.]+ [0-9.]+ [0-9.]+$' | tail -n 1 | awk '{ print "save in " $1 " ms, peak " $2 " MB" }' || true)"
  fi
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    ours_failed="stopped at the limit of ${limit} s"
  elif [ "$status" -ne 0 ] || [ -z "$line" ]; then
    # The bench says why on its last line ("save failed: ...", "cannot read ...").
    ours_failed="status $status: $(grep -v '^X connection' "$work/ours.out" | tail -n 1)"
  else
    ours_ms=$(sed -E 's/.* in ([0-9.]+) ms.*/\1/' <<<"$line" | awk '{ printf "%.0f", $1 }')
    ours_mb=$(sed -E 's/.*peak ([0-9.]+) MB.*/\1/' <<<"$line" | awk '{ printf "%.0f", $1 }')
    # A save lets go of its documents once the file is in place; when it says so, the time until
    # they are freed is shown beside the time the user waits for.
    ours_freed="$ours_ms"
    if grep -qE 'freed at [0-9.]+ ms' <<<"$line"; then
      ours_freed=$(sed -E 's/.*freed at ([0-9.]+) ms.*/\1/' <<<"$line" | awk '{ printf "%.0f", $1 }')
    fi
  fi
}

run_wine_peer() {
  rm -rf "$work/qpdf" "$work/qpdf.pdf"
  mkdir -p "$work/qpdf"
  wine_failed=""
  local status=0 line
  timeout -k 10 "$limit" "$here/scripts/wine-run.sh" "$build/bin/bench_qpdf.exe" "${wine_peer[@]}" >"$work/wine.out" 2>&1 || status=$?
  line="$(grep -E ' in [0-9.]+ ms, peak ' "$work/wine.out" | tail -n 1 || true)"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    wine_failed="stopped at the limit of ${limit} s"
  elif [ "$status" -ne 0 ] || [ -z "$line" ]; then
    wine_failed="status $status: $(grep -v '^X connection' "$work/wine.out" | tail -n 1)"
  else
    wine_ms=$(sed -E 's/.* in ([0-9.]+) ms.*/\1/' <<<"$line" | awk '{ printf "%.0f", $1 }')
    wine_mb=$(sed -E 's/.*peak ([0-9.]+) MB.*/\1/' <<<"$line" | awk '{ printf "%.0f", $1 }')
  fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peer: ${peer[*]:0:12}$([ ${#peer[@]} -gt 12 ] && echo ' ...')"
echo "ours: scripts/wine-run.sh ${ours[*]}"
: >"$work/rows"
unfinished=0
for ((r = 1; r <= rounds; ++r)); do
  case $((r % 3)) in
    1) run_ours; run_peer; run_wine_peer ;;
    2) run_peer; run_wine_peer; run_ours ;;
    0) run_wine_peer; run_ours; run_peer ;;
  esac
  if [ -n "$ours_failed" ] || [ -n "$peer_failed" ] || [ -n "$wine_failed" ]; then
    [ -n "$ours_failed" ] && echo "round $r: tessaro did not finish: $ours_failed"
    [ -n "$peer_failed" ] && echo "round $r: qpdf did not finish: $peer_failed"
    [ -n "$wine_failed" ] && echo "round $r: qpdf under Wine did not finish: $wine_failed"
    unfinished=$((unfinished + 1))
    continue
  fi
  echo "round $r: tessaro ${ours_ms} ms ${ours_mb} MB ($([[ "$mode" = window-* ]] && echo "rest read" || echo "freed") at ${ours_freed} ms)   qpdf ${peer_ms} ms ${peer_mb} MB   qpdf under Wine ${wine_ms} ms ${wine_mb} MB"
  echo "$ours_ms $ours_mb $peer_ms $peer_mb $wine_ms $wine_mb $ours_freed" >>"$work/rows"
done
if [ "$unfinished" -gt 0 ]; then
  echo "$unfinished of $rounds rounds did not finish; the medians are of the other $((rounds - unfinished))"
fi
[ -s "$work/rows" ] && python3 - "$work/rows" "$mode" <<'EOF'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
later = "tessaro rest read at" if sys.argv[2].startswith("window-") else "tessaro memory freed at"
def show(name, values, unit):
    print(f"  {name:<24} {statistics.median(values):10.0f} {unit} [{min(values):.0f}-{max(values):.0f}]")
def ratio(name, values):
    print(f"  {name:<24} {statistics.median(values):10.2f} [{min(values):.2f}-{max(values):.2f}]")
print(f"medians of {len(rows)} rounds:")
show("tessaro time", [r[0] for r in rows], "ms")
show("qpdf time", [r[2] for r in rows], "ms")
ratio("time tessaro / qpdf", [r[0] / max(r[2], 1) for r in rows])
show("qpdf under Wine time", [r[4] for r in rows], "ms")
ratio("time tessaro / Wine qpdf", [r[0] / max(r[4], 1) for r in rows])
show(later, [r[6] for r in rows], "ms")
ratio(later.split(" ", 1)[1] + " / Wine qpdf", [r[6] / max(r[4], 1) for r in rows])
show("tessaro peak", [r[1] for r in rows], "MB")
show("qpdf peak", [r[3] for r in rows], "MB")
ratio("peak tessaro / qpdf", [r[1] / max(r[3], 1) for r in rows])
show("qpdf under Wine peak", [r[5] for r in rows], "MB")
EOF
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$unfinished" -eq 0 ]
