#!/usr/bin/env bash
# A search through the program (under Wine) beside its native floor (bench/search_floor.py:
# pypdfium2 finding the same word on every page), one pair a round, the order alternating, with
# the machine's load; then the medians with [min-max] and the median of the rounds' ratios.
# bench_search gives the program's side: from the dump before the search to the window at rest
# after it, and, on the window's own clock, when it had every page's hits; it also prints, under
# Wine, the program's PDFium reading every page's text and the engine's search of every page
# without the window (SearchPage), which tell Wine's own cost and the window's apart. A search
# that did not finish is told as such, never as a time, and leaves no ratio.
#
#   bench/search_rounds.sh FILE.pdf WORD [ROUNDS]
# ROUNDS: 3 unless given. TESSARO_BUILD picks the build folder whose programs run (build/ unless
# given), as it does for scripts/build.sh.
set -uo pipefail
file=${1:-} word=${2:-} rounds=${3:-3}
if [[ ! -f "$file" || -z "$word" ]]; then
  sed -n '2,13p' "$0"
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARO_BUILD:-$root/build}"
file="$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"
winfile="Z:${file//\//\\}"

stats() {  # median [min-max] of the numbers given
  sort -g | awk '{v[NR]=$1} END {printf "%.0f [%.0f-%.0f]", v[int((NR+1)/2)], v[1], v[NR]}'
}
ratio_stats() {
  sort -g | awk '{v[NR]=$1} END {printf "%.2f [%.2f-%.2f]", v[int((NR+1)/2)], v[1], v[NR]}'
}

progs=() dones=() floors=() wines=() engines=() ratios=() doneRatios=()
unfinished=0
echo "search for \"$word\" in $file, $rounds rounds, programs of $build"
for ((r = 1; r <= rounds; r++)); do
  load=$(uptime | sed 's/.*load average: //')
  prog="" floor=""
  for ((k = 0; k < 2; k++)); do
    if (((r + k) % 2 == 0)); then
      floor=$(python3 "$root/bench/search_floor.py" "$file" "$word" 2>&1)
    else
      prog=$("$root/scripts/wine-run.sh" "$build/bin/bench_search.exe" "$winfile" "$word" 1 2>&1)
    fi
  done
  f=$(grep -oP '^floor .*: \K[0-9]+(?= ms)' <<<"$floor")
  line=$(grep -m1 '^round 1:' <<<"$prog")
  p=$(grep -oP '^round 1: program \K[0-9]+(?= ms)' <<<"$line")
  d=$(grep -oP 'had every page.s hits at \K[0-9]+' <<<"$line")
  w=$(grep -oP 'PDFium text of [0-9]+ pages \K[0-9]+' <<<"$line")
  e=$(grep -oP 'the engine.s search alone \K[0-9]+' <<<"$line")
  if [[ -z "$f" ]]; then
    echo "round $r: the native floor did not run: $floor"
    exit 1
  fi
  if [[ -z "$p" || -z "$d" ]]; then
    echo "round $r (load $load): the program's search did not finish: ${line:-$(tail -n 3 <<<"$prog")}; native floor $f ms"
    unfinished=$((unfinished + 1))
    continue
  fi
  progs+=("$p") dones+=("$d") floors+=("$f") wines+=("$w") engines+=("$e")
  ratios+=("$(awk -v a="$p" -v b="$f" 'BEGIN {printf "%.3f", a / b}')")
  doneRatios+=("$(awk -v a="$d" -v b="$f" 'BEGIN {printf "%.3f", a / b}')")
  echo "round $r (load $load): program $p ms (every hit at $d ms)  native PDFium $f ms ($(grep -oP '^floor \K[^:]*' <<<"$floor"))" \
    " under Wine: PDFium's text of every page $w ms, the engine's search alone $e ms  ratios ${ratios[-1]} (every hit ${doneRatios[-1]})"
done
if ((unfinished)); then
  echo "$unfinished of $rounds rounds did not finish; no medians are given"
  exit 1
fi
echo "program $(printf '%s\n' "${progs[@]}" | stats) ms  every hit $(printf '%s\n' "${dones[@]}" | stats) ms" \
  " native PDFium $(printf '%s\n' "${floors[@]}" | stats) ms  under Wine: PDFium $(printf '%s\n' "${wines[@]}" | stats) ms," \
  "the engine alone $(printf '%s\n' "${engines[@]}" | stats) ms"
echo "program / native $(printf '%s\n' "${ratios[@]}" | ratio_stats)  every hit / native $(printf '%s\n' "${doneRatios[@]}" | ratio_stats)"
echo "load at the end: $(uptime | sed 's/.*load average: //')"
