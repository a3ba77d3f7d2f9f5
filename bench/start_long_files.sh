#!/usr/bin/env bash
# The start to the first page of long files, each beside native PDFium's own open and render of
# its page 1 (pypdfium2, the same PDFium build the program ships), with the machine's load before
# and after. The files come from bench/make_start_files.py.
#
#   bench/start_long_files.sh <bin folder> <rounds> file.pdf ...
#
# Prints pypdfium2's read, open and render of page 1 at the start's size (940 px wide), median
# [min-max] of the rounds, then bench_start's rounds and medians for the same files (its "PDFium
# p.1" column is the same work by the program's pdfium.dll under Wine).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(cd "$1" && pwd)"
rounds="$2"
shift 2
echo "load before: $(uptime)"
python3 - "$rounds" "$@" <<'EOF'
import statistics, sys, time
import pypdfium2 as pdfium
rounds = int(sys.argv[1])
print("pypdfium2 %s, PDFium %s: read, open and render of page 1 at 940 px wide (ms)"
      % (pdfium.PYPDFIUM_INFO, pdfium.PDFIUM_INFO))
for path in sys.argv[2:]:
    times = []
    for _ in range(rounds):
        begin = time.perf_counter()
        with open(path, "rb") as f:
            data = f.read()
        doc = pdfium.PdfDocument(data)
        page = doc[0]
        page.render(scale=940 / page.get_width(), may_draw_forms=False)
        times.append((time.perf_counter() - begin) * 1000)
        page.close()
        doc.close()
    print("  %-22s %.0f [%.0f-%.0f]" % (path.rsplit("/", 1)[-1], statistics.median(times), min(times), max(times)))
EOF
# bench_start's own made files are kept to one page: the given files are what is measured.
status=0
"$here/scripts/wine-run.sh" "$bin/bench_start.exe" 1 "$rounds" "$@" || status=$?
echo "load after: $(uptime)"
exit "$status"
