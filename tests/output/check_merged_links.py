#!/usr/bin/env python3
"""Checks the merges output_merge_links_test wrote from small manuals with tools that share no code
with the program: qpdf's command line (--check, --json) and poppler's pdfinfo. Every link of a merge
must lead to the page it led to in its own file (or nowhere when that page was left out), every
named destination must lead where poppler finds it, each page must keep its label and the
information must be the first file's. merges.txt names each merge's pages as file:page. A
destination that names its page by number leads to that page of its own file, as PDFium reads it.
Exit 77 when a tool is missing."""
import json
import re
import shutil
import subprocess
import sys

folder = sys.argv[1]
for tool in ("qpdf", "pdfinfo"):
    if not shutil.which(tool):
        print(f"{tool} is not installed")
        sys.exit(77)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def text(value):
    """A qpdf JSON string ("u:..." or "b:<hex>") or name as bytes-like text."""
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


class Pdf:
    def __init__(self, path):
        doc = json.loads(run("qpdf", "--json=2", "--json-key=pages", "--json-key=pagelabels",
                             "--json-key=qpdf", path))
        self.objects = {k[4:] if k.startswith("obj:") else k: v for k, v in doc["qpdf"][1].items()}
        self.pages = [p["object"] for p in doc["pages"]]
        self.index = {ref: i for i, ref in enumerate(self.pages)}
        self.labels = [p.get("label") for p in doc["pages"]]
        root = self.get(self.objects["trailer"]["value"]["/Root"])
        self.names = {}
        names = self.get(root.get("/Names", {}))
        if "/Dests" in names:
            self.tree(self.get(names["/Dests"]), 0)
        for key, dest in self.get(root.get("/Dests", {})).items():
            self.names.setdefault(key[1:], dest)

    def get(self, value):
        """The value, through a reference."""
        while isinstance(value, str) and value.endswith(" R"):
            value = self.objects.get(value, {}).get("value")
        return value if value is not None else {}

    def tree(self, node, depth):
        if depth > 30:
            return
        items = self.get(node.get("/Names", []))
        for i in range(0, len(items) - 1, 2):
            self.names.setdefault(text(items[i]), items[i + 1])
        for kid in self.get(node.get("/Kids", [])):
            self.tree(self.get(kid), depth + 1)

    def resolve(self, dest):
        """The index of the page a destination leads to, or None."""
        dest = self.get(dest)
        if isinstance(dest, str):
            dest = self.get(self.names.get(text(dest[1:] if dest.startswith("/") else dest)))
        if isinstance(dest, dict):
            dest = self.get(dest.get("/D"))
        if not isinstance(dest, list) or not dest:
            return None
        if isinstance(dest[0], int) and not isinstance(dest[0], bool):
            return dest[0] if 0 <= dest[0] < len(self.pages) else None
        return self.index.get(dest[0])

    def links(self, page):
        """Where each link annotation of a page leads, in the page's order."""
        targets = []
        for annot in self.get(self.get(self.pages[page]).get("/Annots", [])):
            annot = self.get(annot)
            if annot.get("/Subtype") != "/Link":
                continue
            action = self.get(annot.get("/A"))
            targets.append(self.resolve(action.get("/D") if action else annot.get("/Dest")))
        return targets


def poppler_dests(path):
    """Named destination -> page number from 1, as pdfinfo -dests lists them."""
    dests = {}
    for line in run("pdfinfo", "-dests", path).splitlines():
        m = re.match(r'^\s*(\d+)\s+\[.*?\]\s+"(.*)"\s*$', line)
        if m:
            dests[m.group(2)] = int(m.group(1))
    return dests


failures = []
with open(f"{folder}/merges.txt") as manifest:
    merges = [line.split() for line in manifest if line.strip()]
names = sorted({p.split(":")[0] for _, *pages in merges for p in pages})
sources = {name: Pdf(f"{folder}/{name}") for name in names}
titles = {name: re.search(r"^Title:\s+(.*)$", run("pdfinfo", f"{folder}/{name}"), re.M).group(1)
          for name in sources}
for name, *pages in merges:
    path = f"{folder}/{name}"
    pages = [(p.split(":")[0], int(p.split(":")[1])) for p in pages]
    if subprocess.run(["qpdf", "--check", path], capture_output=True).returncode != 0:
        failures.append(f"{name}: qpdf --check")
        continue
    out = Pdf(path)
    if len(out.pages) != len(pages):
        failures.append(f"{name}: {len(out.pages)} pages")
        continue
    links = 0
    for i, (file, index) in enumerate(pages):
        source = sources[file]
        if out.labels[i] != source.labels[index]:
            failures.append(f"{name} page {i + 1}: label {out.labels[i]}, in {file} {source.labels[index]}")
        before, after = source.links(index), out.links(i)
        if len(before) != len(after):
            failures.append(f"{name} page {i + 1}: {len(after)} links, {len(before)} in {file}")
            continue
        for k, (was, now) in enumerate(zip(before, after)):
            links += 1
            leads = [j for j, p in enumerate(pages) if was is not None and p == (file, was)]
            if (now is None and leads) or (now is not None and now not in leads):
                failures.append(f"{name} page {i + 1} link {k + 1}: leads to page {now}, in {file} to {was}")
    if links < 10:
        failures.append(f"{name}: only {links} links")
    popplers = poppler_dests(path)
    for key, dest in out.names.items():
        page = out.resolve(dest)
        if popplers.get(key) != (page + 1 if page is not None else None):
            failures.append(f"{name}: {key} leads to page {page}, for poppler {popplers.get(key)}")
    if not out.names:
        failures.append(f"{name}: no named destinations")
    info = run("pdfinfo", path)
    title = re.search(r"^Title:\s+(.*)$", info, re.M)
    if not title or title.group(1) != titles[pages[0][0]]:
        failures.append(f"{name}: title {title and title.group(1)}, first file's {titles[pages[0][0]]}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print("every link of the merges leads where it led")
sys.exit(1 if failures else 0)
