#!/usr/bin/env python3
"""Prints the outline of a PDF as qpdf reads it: one line per entry, depth, title and the page
number its destination opens (0 when none), separated by tabs."""
import json
import subprocess
import sys


def walk(items, depth, out):
    for item in items:
        out.append("%d\t%s\t%d" % (depth, item.get("title", ""), item.get("destpageposfrom1") or 0))
        walk(item.get("kids", []), depth + 1, out)


def main():
    result = subprocess.run(["qpdf", "--json", "--json-key=outlines", sys.argv[1]],
                            capture_output=True, text=True)
    if result.returncode not in (0, 3):
        print(result.stderr)
        return 1
    out = []
    walk(json.loads(result.stdout).get("outlines", []), 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
