#!/usr/bin/env python3
"""The floor of a search: native PDFium (pypdfium2) finding a word on every page of a document.

What it does, in one process and on one thread, timed from the open document: for every page,
load the page and its text page, find every occurrence of the word from the first character with
no flags (case ignored, as the program searches), take each match's text rectangles, and close
the search, the text page and the page. The document's open is not timed (the program's search
starts on an open document).

  python3 bench/search_floor.py FILE.pdf WORD
Prints one line: `floor <pages> pages, <hits> hits: N ms`.
"""
import sys
import time

import pypdfium2 as pdfium
import pypdfium2.raw as raw


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, word = sys.argv[1], sys.argv[2]
    doc = pdfium.PdfDocument(path)
    pages = len(doc)
    hits = 0
    start = time.perf_counter()
    for i in range(pages):
        page = doc[i]
        text = page.get_textpage()
        searcher = text.search(word, match_case=False, match_whole_word=False)
        while True:
            found = searcher.get_next()
            if not found:
                break
            index, count = found
            rects = raw.FPDFText_CountRects(text, index, count)
            for r in range(rects):
                text.get_rect(r)
            hits += 1
        searcher.close()
        text.close()
        page.close()
    took = (time.perf_counter() - start) * 1000
    doc.close()
    print("floor %d pages, %d hits: %.0f ms" % (pages, hits, took))


if __name__ == "__main__":
    main()
