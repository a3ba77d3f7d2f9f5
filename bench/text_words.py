#!/usr/bin/env python3
"""Compares the words of a document's pages as the program reads them with pdftotext's and
PDFium's own text of the same pages (made by bench_text_words).

  bench/text_words.py FILE FIRST COUNT OUT-PREFIX

For each page: the share of pdftotext's words (a multiset of the white-space separated tokens)
also found as words in the program's text and in PDFium's, and the words run together: a token of
the text that is not one of pdftotext's words on the page but is two or more of its neighbouring
words written without the space. Prints the totals and the per-page median with its quartiles.
When the Word export OUT-PREFIX.docx is there, the same over all its pages together (it joins
the lines of a paragraph, so words are not compared page by page).
"""
import collections
import os
import re
import statistics
import subprocess
import sys
import zipfile
from xml.sax.saxutils import unescape


def pages_of(text):
    return text.split("\f")


def words(text):
    return text.split()


def share_found(reference, other):
    ref = collections.Counter(reference)
    got = collections.Counter(other)
    found = sum(min(n, got[w]) for w, n in ref.items())
    return found, sum(ref.values())


def run_together(reference, other):
    ref = set(reference)
    joined = set()
    for i in range(len(reference)):
        s = reference[i]
        for j in range(i + 1, min(i + 6, len(reference))):
            s += reference[j]
            joined.add(s)
    return sum(1 for w in other if w not in ref and w in joined)


def quartiles(values):
    if len(values) < 2:
        return (values[0], values[0], values[0]) if values else (0, 0, 0)
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]


def main():
    path, first, count, prefix = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    last = first + count - 1
    poppler = subprocess.run(["pdftotext", "-enc", "UTF-8", "-f", str(first), "-l", str(last), path, "-"],
                             capture_output=True, check=True).stdout.decode("utf-8", "replace")
    ref_pages = pages_of(poppler)
    result = {}
    for name in ("program", "pdfium"):
        with open(prefix + "." + name + ".txt", encoding="utf-8", errors="replace") as f:
            result[name] = pages_of(f.read())
    for name, pages in result.items():
        found_all = total_all = joined_all = 0
        shares = []
        counts = collections.Counter()
        for p in range(count):
            ref = words(ref_pages[p]) if p < len(ref_pages) else []
            got = words(pages[p]) if p < len(pages) else []
            found, total = share_found(ref, got)
            found_all += found
            total_all += total
            joined_all += run_together(ref, got)
            if total:
                shares.append(found / total)
            for w in got:
                if w.lower() in ("ofthe", "ofa", "inthe", "tothe"):
                    counts[w.lower()] += 1
        lo, mid, hi = quartiles(shares)
        print("%-8s pages %d-%d: %d of %d pdftotext words found (%.1f%%), per page median %.1f%% "
              "(quartiles %.1f%%-%.1f%%); %d words run together; %s" %
              (name, first, last, found_all, total_all, 100.0 * found_all / max(total_all, 1), 100 * mid, 100 * lo,
               100 * hi, joined_all, dict(counts)))
    if os.path.exists(prefix + ".docx"):
        report_docx(prefix + ".docx", words(poppler))


def docx_words(path):
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode("utf-8")
    # A tab element parts cells, a paragraph's end parts lines; the rest of the markup goes.
    xml = xml.replace("<w:tab/>", " ").replace("</w:p>", "\n")
    return words(unescape(re.sub(r"<[^>]+>", "", xml)))


def report_docx(path, ref_words):
    got = docx_words(path)
    found, total = share_found(ref_words, got)
    counts = collections.Counter(w.lower() for w in got if w.lower() in ("ofthe", "ofa", "inthe", "tothe"))
    print("docx     %d of %d pdftotext words found (%.1f%%); %d words run together; %s" %
          (found, total, 100.0 * found / max(total, 1), run_together(ref_words, got), dict(counts)))


if __name__ == "__main__":
    main()
