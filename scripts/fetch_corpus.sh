#!/usr/bin/env bash
# Fetches the benchmarks' corpus of real documents (written by TeX, scanners, form tools and
# others, none by this project) into the cache, never into the repository. Every download is pinned
# by version and checked by its SHA-256 before anything is taken out of it; a file already in
# place is not fetched again. Prints the corpus folder on its last line.
#   TESSARO_CORPUS  where the documents go (default ~/.cache/tessaro/corpus)
set -euo pipefail
corpus="${TESSARO_CORPUS:-$HOME/.cache/tessaro/corpus}"
downloads="$corpus/downloads"
mkdir -p "$downloads"

debian="http://deb.debian.org/debian/pool/main/t/texlive-base"
pypi="https://files.pythonhosted.org/packages"
texlive="2022.20230122-3"

# name, address, SHA-256
archives=(
  "texlive-pictures-doc_${texlive}_all.deb|$debian/texlive-pictures-doc_${texlive}_all.deb|9f24a348a9461952e09cac3a2c5e1617f00e9054bea1ab1a124a724cc7f40751"
  "texlive-latex-base-doc_${texlive}_all.deb|$debian/texlive-latex-base-doc_${texlive}_all.deb|122dbbe00bd22f872b1837eb86bd76fbac6ec84dd4f5f0c76cc9c18484485848"
  "texlive-latex-recommended-doc_${texlive}_all.deb|$debian/texlive-latex-recommended-doc_${texlive}_all.deb|8bea1f81bf50354fa4f3046c2dbb82efba9b8520aca0b2ab12eed18554a66c11"
  "ocrmypdf-16.10.4.tar.gz|$pypi/cd/40/cb85e6260e5a20d08195d03541b31db4296f8f4d3442ee595686f47a75b0/ocrmypdf-16.10.4.tar.gz|de749ef5f554b63d57e68d032e7cba5500cbd5030835bf24f658f7b7a04f3dc1"
  "pikepdf-9.7.0.tar.gz|$pypi/9d/eb/4756ba366b5b243a1b5711e02993ea932d45d7e2d750bf01eb0029dc443e/pikepdf-9.7.0.tar.gz|ab54895a246768a2660cafe48052dbf5425c76f6f04e0f53b911df6cfd7e1c95"
)

fetch() {
  local name="$1" url="$2" sum="$3" file="$downloads/$1"
  if [ -f "$file" ] && echo "$sum  $file" | sha256sum -c --status; then return 0; fi
  rm -f "$file.part"
  curl -fsSL --retry 3 -o "$file.part" "$url"
  if ! echo "$sum  $file.part" | sha256sum -c --status; then
    echo "fetch_corpus: $name does not have the expected SHA-256" >&2
    rm -f "$file.part"
    return 1
  fi
  mv "$file.part" "$file"
}

for entry in "${archives[@]}"; do
  IFS='|' read -r name url sum <<<"$entry"
  fetch "$name" "$url" "$sum"
done

# The TeX manuals: large, many pages, some with object streams and cross-reference streams.
take_from_deb() {
  local deb="$downloads/$1" member="$2" out="$corpus/$(basename "$2")"
  [ -s "$out" ] && return 0
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$member" >"$out.part"
  mv "$out.part" "$out"
}
take_from_deb "texlive-pictures-doc_${texlive}_all.deb" usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf
take_from_deb "texlive-pictures-doc_${texlive}_all.deb" usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf
take_from_deb "texlive-pictures-doc_${texlive}_all.deb" usr/share/doc/texlive-doc/latex/mercatormap/mercatormap.pdf
take_from_deb "texlive-latex-base-doc_${texlive}_all.deb" usr/share/doc/texlive-doc/latex/base/source2e.pdf
take_from_deb "texlive-latex-base-doc_${texlive}_all.deb" usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf

# The test documents of two PDF tools: scans, forms, odd encodings.
take_resources() {
  local archive="$downloads/$1" stem="$2" dir="$corpus/$2"
  [ -d "$dir" ] && return 0
  mkdir -p "$dir.part"
  tar -xzf "$archive" -C "$dir.part" --wildcards --no-anchored --strip-components=3 "$stem-*/tests/resources/*.pdf"
  mv "$dir.part" "$dir"
}
take_resources ocrmypdf-16.10.4.tar.gz ocrmypdf
take_resources pikepdf-9.7.0.tar.gz pikepdf

echo "$corpus"
