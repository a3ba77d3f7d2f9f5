#!/usr/bin/env python3
"""Checks a merge of whole files against the files as PDFium reads both: every link and every
bookmark that leads to a page in a file leads to the same page in the merge, every page keeps its
label, and the merge carries the first file's title, author and subject. A merge without any
bookmark (bench_save_merge writes none: its jobs carry no outline read by the window) is not
checked for them.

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


def bookmarks(doc):
    """(title, page index) of every bookmark that leads to a page, in reading order."""
    found, seen = [], set()
    title = ctypes.create_string_buffer(2048)

    def walk(parent, depth):
        item = raw.FPDFBookmark_GetFirstChild(doc, parent)
        while item and depth < 64:
            address = ctypes.cast(item, ctypes.c_void_p).value
            if address in seen:
                return
            seen.add(address)
            size = raw.FPDFBookmark_GetTitle(item, title, len(title))
            text = title.raw[: max(0, min(size, len(title)) - 2)].decode("utf-16-le", "replace")
            dest = raw.FPDFBookmark_GetDest(doc, item)
            if not dest:
                action = raw.FPDFBookmark_GetAction(item)
                if action and raw.FPDFAction_GetType(action) == raw.PDFACTION_GOTO:
                    dest = raw.FPDFAction_GetDest(doc, action)
            page = raw.FPDFDest_GetDestPageIndex(doc, dest) if dest else -1
            if page >= 0:
                found.append((text, page))
            walk(item, depth + 1)
            item = raw.FPDFBookmark_GetNextSibling(doc, item)

    walk(None, 0)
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
    merged_marks = set(bookmarks(merged.raw))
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
        marks = bookmarks(source.raw) if merged_marks else []
        marks_lost = [(title, page) for title, page in marks if (title, offset + page) not in merged_marks]
        for title, page in marks_lost[:5]:
            print(f"  {path}: bookmark {title!r} led to page {page + 1}, in the merge nowhere or elsewhere")
        print(f"{path}: {count} pages, {leading} links leading to a page, {same} lead to the same page "
              f"in the merge, {elsewhere} elsewhere; {len(marks)} bookmarks, {len(marks_lost)} lead elsewhere; "
              f"{labels_differ} page labels differ")
        failed = failed or elsewhere > 0 or labels_differ > 0 or len(marks_lost) > 0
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
