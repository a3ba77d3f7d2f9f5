#!/usr/bin/env python3
"""Long files for bench_start, made with qpdf from one page of a real document.

One page of SOURCE is repeated COUNT times, the way merging tools write a long file:

  shared  every page draws with one /Resources object (as a writer that shares resources does)
  direct  every page carries its own /Resources dictionary, written in the page itself
  annots  every page has its own /Resources object and 8 link annotations of its own (as pdfTeX,
          qpdf --pages and most merging tools write pages taken from several files)

The page's content stream and fonts are shared in all three, so that 100,000 pages stay a file
of some tens of MB. The same arguments always make the same files (qpdf --static-id).

  bench/make_start_files.py SOURCE.pdf PAGE OUTDIR [COUNT ...]     (counts: 1 10000 100000)

Writes OUTDIR/<kind>-<count>.pdf and checks each with qpdf --check. Needs qpdf 11 on the PATH.
"""
import copy
import json
import os
import subprocess
import sys

KINDS = ("shared", "direct", "annots")
LINKS_PER_PAGE = 8


def qpdf(*args):
    subprocess.run(["qpdf", *args], check=True)


def ref(number):
    return f"{number} 0 R"


def key(number):
    return f"obj:{number} 0 R"


def one_page_objects(source, page, folder):
    """The objects of a file holding only the given page, as qpdf's JSON gives them."""
    single = os.path.join(folder, "page.pdf")
    qpdf("--empty", "--static-id", "--pages", source, str(page), "--", single)
    out = subprocess.run(["qpdf", "--json-output", single, "-"], check=True, capture_output=True)
    os.remove(single)
    return json.loads(out.stdout)["qpdf"][1]


def value(objects, item):
    """A direct value, or the value of the object it refers to."""
    if isinstance(item, str) and item.endswith(" R"):
        return objects["obj:" + item]["value"]
    return item


def link_annotations(objects, page_dict):
    """The page's link annotations (at least one is needed), each as a dictionary."""
    annots = value(objects, page_dict.get("/Annots", []))
    links = [value(objects, a) for a in annots]
    links = [a for a in links if isinstance(a, dict) and a.get("/Subtype") == "/Link"]
    if not links:
        sys.exit("the page has no link annotations: choose a page with links")
    return links


def make(objects, count, kind):
    """qpdf JSON (version 2) of a document of `count` copies of the page."""
    root = value(objects, objects["trailer"]["value"]["/Root"])
    pages_ref = root["/Pages"]
    tree = value(objects, pages_ref)
    page_ref = tree["/Kids"][0]
    page = value(objects, page_ref)
    resources = value(objects, page.get("/Resources", {}))
    links = link_annotations(objects, page)

    out = {}
    # Everything the page draws with (fonts, content, resources), kept under its own numbers; the
    # page, its annotations and the page tree are made anew.
    skip = {pages_ref, page_ref}
    if isinstance(page.get("/Annots"), str):
        skip.add(page["/Annots"])
    for a in value(objects, page.get("/Annots", [])):
        if isinstance(a, str):
            skip.add(a)
    for name, obj in objects.items():
        if name == "trailer" or name[len("obj:"):] in skip:
            continue
        out[name] = obj
    next_number = max(int(n[len("obj:"):].split()[0]) for n in objects if n.startswith("obj:")) + 1

    shared_resources = page.get("/Resources")
    if not isinstance(shared_resources, str):
        shared_resources = ref(next_number)
        out[key(next_number)] = {"value": resources}
        next_number += 1

    tree_number = next_number
    next_number += 1
    kids = []
    for _ in range(count):
        number = next_number
        next_number += 1
        d = {k: v for k, v in page.items() if k not in ("/Annots", "/Parent", "/Resources", "/B", "/StructParents")}
        d["/Parent"] = ref(tree_number)
        if kind == "shared":
            d["/Resources"] = shared_resources
        elif kind == "direct":
            d["/Resources"] = copy.deepcopy(resources)
        else:
            out[key(next_number)] = {"value": copy.deepcopy(resources)}
            d["/Resources"] = ref(next_number)
            next_number += 1
            annots = []
            for i in range(LINKS_PER_PAGE):
                link = copy.deepcopy(links[i % len(links)])
                link["/P"] = ref(number)
                out[key(next_number)] = {"value": link}
                annots.append(ref(next_number))
                next_number += 1
            d["/Annots"] = annots
        out[key(number)] = {"value": d}
        kids.append(ref(number))
    out[key(tree_number)] = {"value": {"/Type": "/Pages", "/Count": count, "/Kids": kids}}
    catalog = {"/Type": "/Catalog", "/Pages": ref(tree_number)}
    catalog_number = next_number
    out[key(catalog_number)] = {"value": catalog}
    out["trailer"] = {"value": {"/Root": ref(catalog_number), "/Size": catalog_number + 1}}
    header = {"jsonversion": 2, "pdfversion": "1.5", "pushedinheritedpageresources": False,
              "calledgetallpages": False, "maxobjectid": catalog_number}
    return {"qpdf": [header, out]}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, page, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    counts = [int(c) for c in sys.argv[4:]] or [1, 10000, 100000]
    os.makedirs(folder, exist_ok=True)
    objects = one_page_objects(source, page, folder)
    for kind in KINDS:
        for count in counts:
            target = os.path.join(folder, f"{kind}-{count}.pdf")
            layout = os.path.join(folder, f"{kind}-{count}.json")
            with open(layout, "w") as f:
                json.dump(make(objects, count, kind), f)
            qpdf("--json-input", "--static-id", layout, target)
            os.remove(layout)
            subprocess.run(["qpdf", "--check", target], check=True, capture_output=True)
            print(target, os.path.getsize(target), "bytes", flush=True)


if __name__ == "__main__":
    main()
