#!/usr/bin/env bash
# Checks the PDFs the save pipeline tests left in <build>/test-out/save with tools that share no
# code with the program: qpdf's command line and poppler's pdfinfo and pdfimages.
set -u
dir="$1/save"
for tool in qpdf pdfinfo pdfimages; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
fail=0
expect() {  # expect <description> <command output> <pattern>
  if ! grep -Eq -- "$3" <<<"$2"; then
    echo "FAIL: $1: no match for /$3/ in:"
    echo "$2"
    fail=1
  fi
}

merged="$dir/merged.pdf"
qpdf --check "$merged" >/dev/null || { echo "FAIL: qpdf --check merged.pdf"; fail=1; }
info="$(pdfinfo -f 1 -l 8 "$merged" 2>&1)"
expect "page count" "$info" '^Pages: +8$'
expect "title" "$info" '^Title: +合并的文件$'
expect "page 1 size" "$info" '^Page +1 size: +595 x 842 pts'
expect "page 2 turned" "$info" '^Page +2 rot: +90$'
expect "page 3 (photo)" "$info" '^Page +3 size: +842 x 561.33'
expect "page 4 turned" "$info" '^Page +4 rot: +270$'
expect "page 5 (blank)" "$info" '^Page +5 size: +300 x 400 pts'
expect "page 6 (picture)" "$info" '^Page +6 size: +595 x 892.5 pts'
images="$(pdfimages -list "$merged" 2>&1)"
expect "the photo, kept as JPEG" "$images" '^ +3 +[0-9]+ +image +1200 +800 +rgb +3 +8 +jpeg'
expect "the picture, as RGB samples" "$images" '^ +6 +[0-9]+ +image +400 +600 +rgb +3 +8 +image'

protected="$dir/protected.pdf"
if pdfinfo "$protected" >/dev/null 2>&1; then echo "FAIL: protected.pdf opens without password"; fail=1; fi
info="$(pdfinfo -upw cli-pw "$protected" 2>&1)"
expect "encryption" "$info" '^Encrypted: +yes .*AES-256'
qpdf --check --password=cli-pw "$protected" >/dev/null || { echo "FAIL: qpdf --check protected.pdf"; fail=1; }

compressed="$dir/compressed.pdf"
qpdf --check "$compressed" >/dev/null || { echo "FAIL: qpdf --check compressed.pdf"; fail=1; }
images="$(pdfimages -list "$compressed" 2>&1)"
expect "scaled photos" "$images" '^ +1 +[0-9]+ +image +2000 +1500 +rgb +3 +8 +jpeg'
expect "scaled photos" "$images" '^ +2 +[0-9]+ +image +2000 +1500 +rgb +3 +8 +jpeg'

[ "$fail" = 0 ] && echo "saved outputs check out"
exit $fail
