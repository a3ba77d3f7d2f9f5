#!/usr/bin/env python3
"""Checks a merge of whole files against the files as PDFium reads both: every link that leads to
a page in a file leads to the same page in the merge, every page keeps its label, and the merge
carries the first file's title, author and subject.

  bench/merge_links.py MERGED.pdf FIRST.pdf SECOND.pdf ...

The merge holds every page of the files, one file after the other (as bench_save_merge merge
writes it). Prints the counts per file and the first few links that lead elsewhere; ends with
status 1 when anything differs.
"""
import ctypes
import sys

import pypdfium2 as pdfium
import pypdfium2.raw as raw


def link_targets(doc, index):
    """The page index each link of the page leads to (None: nowhere), with its rectangle."""
    page = raw.FPDF_LoadPage(doc, index)
    found = []
    pos = ctypes.c_int(0)
    link = raw.FPDF_LINK()
    while raw.FPDFLink_Enumerate(page, ctypes.byref(pos), ctypes.byref(link)):
        rect = raw.FS_RECTF()
        raw.FPDFLink_GetAnnotRect(link, ctypes.byref(rect))
        # A link to another file (or a web address) leads to no page of this one, though PDFium
        # reads a remote go-to's page number as one of this file's.
        action = raw.FPDFLink_GetAction(link)
        if action and raw.FPDFAction_GetType(action) != raw.PDFACTION_GOTO:
            dest = None
        else:
            dest = raw.FPDFLink_GetDest(doc, link)
            if not dest and action:
                dest = raw.FPDFAction_GetDest(doc, action)
        target = raw.FPDFDest_GetDestPageIndex(doc, dest) if dest else -1
        found.append(((round(rect.left, 1), round(rect.bottom, 1)), target if target >= 0 else None))
    raw.FPDF_ClosePage(page)
    return found


def label(doc, index):
    size = raw.FPDF_GetPageLabel(doc, index, None, 0)
    if size <= 2:
        return ""
    buffer = ctypes.create_string_buffer(size)
    raw.FPDF_GetPageLabel(doc, index, buffer, size)
    return buffer.raw[: size - 2].decode("utf-16-le")


def meta(doc, key):
    size = raw.FPDF_GetMetaText(doc, key.encode(), None, 0)
    buffer = ctypes.create_string_buffer(size)
    raw.FPDF_GetMetaText(doc, key.encode(), buffer, size)
    return buffer.raw[: max(0, size - 2)].decode("utf-16-le")


def main():
    merged = pdfium.PdfDocument(sys.argv[1])
    sources = sys.argv[2:]
    offset = 0
    failed = False
    for number, path in enumerate(sources):
        source = pdfium.PdfDocument(path)
        count = len(source)
        leading = same = elsewhere = 0
        labels_differ = 0
        shown = 0
        for index in range(count):
            theirs = link_targets(source.raw, index)
            ours = dict(link_targets(merged.raw, offset + index))
            for rect, target in theirs:
                if target is None:
                    continue
                leading += 1
                got = ours.get(rect)
                if got == offset + target:
                    same += 1
                else:
                    elsewhere += 1
                    if shown < 5:
                        print(f"  {path} page {index + 1}: link at {rect} led to page {target + 1}, "
                              f"in the merge to {'nowhere' if got is None else got - offset + 1}")
                        shown += 1
            if label(source.raw, index) != label(merged.raw, offset + index) and label(source.raw, index):
                labels_differ += 1
        print(f"{path}: {count} pages, {leading} links leading to a page, {same} lead to the same page "
              f"in the merge, {elsewhere} elsewhere; {labels_differ} page labels differ")
        failed = failed or elsewhere > 0 or labels_differ > 0
        if number == 0:
            for key in ("Title", "Author", "Subject"):
                if meta(source.raw, key) != meta(merged.raw, key):
                    print(f"  /{key} differs: {meta(source.raw, key)!r} against {meta(merged.raw, key)!r}")
                    failed = True
        offset += count
        source.close()
    if offset != len(merged):
        print(f"the merge has {len(merged)} pages, the files {offset}")
        failed = True
    sys.exit(1 if failed else 0)


main()
