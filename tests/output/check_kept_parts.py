#!/usr/bin/env python3
"""Checks the files output_save_keeps_test saved from its full fixture (outline, form, attachment,
XMP metadata, page labels) with tools that share no code with the program: qpdf's command line
(--check, --json) and poppler's pdfinfo and pdfdetach. Exit 77 when a tool is missing."""
import json
import shutil
import subprocess
import sys

folder = sys.argv[1]
for tool in ("qpdf", "pdfinfo", "pdfdetach"):
    if not shutil.which(tool):
        print(f"{tool} is not installed")
        sys.exit(77)

failures = []


def run(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def outline(items, depth=0):
    """(title, depth, page from 1) for every entry, in reading order."""
    flat = []
    for item in items:
        flat.append((item["title"], depth, item.get("destpageposfrom1")))
        flat += outline(item.get("kids", []), depth + 1)
    return flat


ALL_FIELDS = {"name": "u:Alice", "agree": "/Yes", "choice": "/B", "city": "u:Rome", "note": "u:Last"}
CASES = {
    "unchanged.pdf": {
        "outline": [("Chapter 1", 0, 1), ("Section 1.1", 1, 2), ("Chapter 2", 0, 3), ("Section 2.1", 1, 4)],
        "fields": ALL_FIELDS,
        "labels": [(0, "/r", 1), (2, "/D", 1)],
    },
    "reordered.pdf": {
        "outline": [("Chapter 1", 0, 3), ("Section 1.1", 1, 4), ("Chapter 2", 0, 1), ("Section 2.1", 1, 2)],
        "fields": ALL_FIELDS,
        "labels": [],
    },
    "removed.pdf": {
        "outline": [("Chapter 1", 0, 1), ("Chapter 2", 0, 2), ("Section 2.1", 1, 3)],
        "fields": {k: v for k, v in ALL_FIELDS.items() if k != "choice"},
        "labels": [(0, "/r", 1), (1, "/D", 1)],
    },
    "combined.pdf": {
        "outline": [("first", 0, 1), ("Chapter 1", 1, 1), ("Chapter 2", 1, 3), ("second", 0, 2),
                    ("Other start", 1, 2)],
        "fields": {"name": "u:Alice", "agree": "/Yes", "city": "u:Rome"},
        "labels": [(0, "/r", 1), (1, "/D", 1), (2, "/D", 1)],
    },
}

for name, want in CASES.items():
    path = f"{folder}/{name}"
    if subprocess.run(["qpdf", "--check", path], capture_output=True).returncode != 0:
        failures.append(f"{name}: qpdf --check")
        continue
    doc = json.loads(run("qpdf", "--json=2", "--json-key=outlines", "--json-key=acroform",
                         "--json-key=attachments", "--json-key=pagelabels", path))
    got = outline(doc["outlines"])
    if got != want["outline"]:
        failures.append(f"{name}: outline {got}")
    fields = {f["fullname"]: f["value"] for f in doc["acroform"]["fields"]}
    if fields != want["fields"]:
        failures.append(f"{name}: fields {fields}")
    labels = [(l["index"], l["label"].get("/S"), l["label"].get("/St", 1)) for l in doc["pagelabels"]]
    if labels != want["labels"]:
        failures.append(f"{name}: page labels {labels}")
    if list(doc["attachments"]) != ["notes.txt"]:
        failures.append(f"{name}: attachments {list(doc['attachments'])}")
    if "1: notes.txt" not in run("pdfdetach", "-list", path):
        failures.append(f"{name}: pdfdetach finds no notes.txt")
    if "<rdf:li xml:lang=\"x-default\">Keepsake</rdf:li>" not in run("pdfinfo", "-meta", path):
        failures.append(f"{name}: no XMP metadata")
    if "Form:            AcroForm" not in run("pdfinfo", path):
        failures.append(f"{name}: pdfinfo sees no form")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print("kept parts check out")
sys.exit(1 if failures else 0)
