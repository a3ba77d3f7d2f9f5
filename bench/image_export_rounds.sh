#!/usr/bin/env bash
# Page images or the long image of a PDF through the program (under Wine) beside their native
# floor (bench/image_export_floor.py: pypdfium2 drawing the same pages at the same size, a JPEG
# encoder of the same quality), one pair a round, the order alternating, with the machine's load;
# then the medians with [min-max] and the median of the rounds' ratios. A run of the program that
# did not write its images is told as not finished, never as a time.
#
#   bench/image_export_rounds.sh pages|long FILE.pdf [PAGES] [ROUNDS]
# PAGES: the first so many pages (0 or none: all); ROUNDS: 3 unless given. TESSARO_BUILD picks
# the build folder whose programs run (build/ unless given), as it does for scripts/build.sh.
set -uo pipefail
mode=${1:-} file=${2:-} pages=${3:-0} rounds=${4:-3}
if [[ "$mode" != pages && "$mode" != long || ! -f "$file" ]]; then
  sed -n '2,10p' "$0"
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARO_BUILD:-$root/build}"
file="$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"

program_ms() {
  local out
  if [[ $mode == pages ]]; then
    out=$("$root/scripts/wine-run.sh" "$build/bin/bench_page_images.exe" "$file" "$pages" 1 export 2>&1)
    grep -oP '^round 1: export \K[0-9]+' <<<"$out" || echo "not finished: $(grep -m1 'did not finish\|cannot\|did not' <<<"$out")"
  else
    local n=$pages
    [[ $n == 0 ]] && n=""
    out=$("$root/scripts/wine-run.sh" "$build/bin/bench_long_image.exe" "$file" $n 2>&1)
    grep -oP '^long image of .*, written \(.*\) in \K[0-9]+' <<<"$out" ||
      echo "not finished: $(grep -m1 '^long image' <<<"$out")"
  fi
}

floor_ms() {  # the floor's time; its whole line (steps, encoder) goes to floor.log beside
  local line
  line=$(python3 "$root/bench/image_export_floor.py" "$mode" "$file" "$pages" 2>&1)
  echo "$line" >>"$floorlog"
  grep -oP 'total \K[0-9]+' <<<"$line" || echo "not finished"
}

stats() {  # median [min-max] of the numbers given
  sort -g | awk '{v[NR]=$1} END {printf "%.0f [%.0f-%.0f]", v[int((NR+1)/2)], v[1], v[NR]}'
}

floorlog=$(mktemp)
progs=() floors=() ratios=()
echo "$mode of $file (pages: ${pages/#0/all}), $rounds rounds, programs of $build"
for ((r = 1; r <= rounds; r++)); do
  load=$(uptime | sed 's/.*load average: //')
  if ((r % 2)); then f=$(floor_ms); p=$(program_ms); else p=$(program_ms); f=$(floor_ms); fi
  if [[ ! $p =~ ^[0-9]+$ || ! $f =~ ^[0-9]+$ ]]; then
    echo "round $r did not finish: program: $p; floor: $f"
    continue
  fi
  ratio=$(awk -v p="$p" -v f="$f" 'BEGIN {printf "%.2f", p / f}')
  echo "round $r: program $p ms, floor $f ms, program / floor $ratio (load $load)"
  echo "  $(tail -n1 "$floorlog")"
  progs+=("$p") floors+=("$f") ratios+=("$ratio")
done
rm -f "$floorlog"
if ((${#progs[@]})); then
  echo "program $(printf '%s\n' "${progs[@]}" | stats) ms, floor $(printf '%s\n' "${floors[@]}" | stats) ms," \
    "program / floor $(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR]=$1} END {printf "%.2f [%.2f-%.2f]", v[int((NR+1)/2)], v[1], v[NR]}')"
fi
