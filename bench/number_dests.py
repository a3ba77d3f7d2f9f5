#!/usr/bin/env python3
"""Makes a copy of a PDF whose destinations name their page by number ([3 /XYZ 0 0 null], as some
producers write them and as PDFium reads them: the page of that index in the file) instead of by
the page object, with qpdf alone: every destination array (links, go-to actions, named
destinations, outline items) that starts with a page of the file is rewritten through
qpdf --update-from-json. Prints how many were rewritten.

  bench/number_dests.py IN.pdf OUT.pdf
"""
import json
import subprocess
import sys
import tempfile

FITS = {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"}


def main():
    source, target = sys.argv[1], sys.argv[2]
    doc = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", source],
                                    capture_output=True, text=True, check=True).stdout)
    header, objects = doc["qpdf"]
    index = {page["object"]: i for i, page in enumerate(doc["pages"])}
    changed = {}
    count = 0

    def rewrite(value):
        nonlocal count
        if isinstance(value, list):
            if len(value) > 1 and isinstance(value[0], str) and value[0] in index and value[1] in FITS:
                count += 1
                return [index[value[0]]] + value[1:], True
            items, any_changed = [], False
            for item in value:
                new, did = rewrite(item)
                items.append(new)
                any_changed = any_changed or did
            return items, any_changed
        if isinstance(value, dict):
            out, any_changed = {}, False
            for key, item in value.items():
                new, did = rewrite(item)
                out[key] = new
                any_changed = any_changed or did
            return out, any_changed
        return value, False

    for key, obj in objects.items():
        if not key.startswith("obj:") or "value" not in obj:
            continue
        new, did = rewrite(obj["value"])
        if did:
            changed[key] = {"value": new}
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as update:
        json.dump({"qpdf": [header, changed]}, update)
    subprocess.run(["qpdf", f"--update-from-json={update.name}", source, target], check=True)
    print(f"{count} destinations now name their page by number")


main()
