#!/usr/bin/env python3
"""Checks a .docx or .xlsx written by the program against the PDF it came from.

Usage: check_office_package.py docx|xlsx PACKAGE SOURCE_PDF WORK_FOLDER

The package must pass `unzip -t`, Python's zipfile and XML parsers; the text it holds must be
the words of `pdftotext` of the source in the same order (numbers compared by value). When
LibreOffice is installed it must convert the package, and the converted text must match too;
without it that step is skipped with a message. Exit code 0 when every check passed.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def norm(token):
    plain = token.replace(",", "")
    try:
        return "%g" % float(plain)
    except ValueError:
        return token


def words(text):
    return [norm(t) for t in text.split()]


def source_words(pdf):
    out = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"], capture_output=True, check=True)
    return words(out.stdout.decode("utf-8"))


def package_text(kind, z):
    parts = []
    if kind == "docx":
        root = ET.fromstring(z.read("word/document.xml"))
        for p in root.iter(W + "p"):
            line = []
            for el in p.iter():
                if el.tag == W + "t":
                    line.append(el.text or "")
                elif el.tag == W + "tab":
                    line.append(" ")
            parts.append("".join(line))
    else:
        names = sorted((n for n in z.namelist() if n.startswith("xl/worksheets/sheet")),
                       key=lambda n: int(re.findall(r"\d+", n)[0]))
        for name in names:
            root = ET.fromstring(z.read(name))
            for c in root.iter(S + "c"):
                v = c.find(S + "v")
                t = c.find(S + "is/" + S + "t")
                parts.append(v.text if v is not None else (t.text or ""))
    return "\n".join(parts)


def libreoffice_text(kind, package, work):
    soffice = shutil.which("soffice")
    if not soffice:
        print("SKIP: LibreOffice is not installed; the conversion check was skipped")
        return None
    profile = tempfile.mkdtemp(prefix="tessaro-lo-")
    outdir = os.path.join(work, "lo-" + kind)
    os.makedirs(outdir, exist_ok=True)
    target = "txt:Text (encoded):UTF8" if kind == "docx" else \
        "csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,false,false,false,-1"
    try:
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", target,
                        "--outdir", outdir, package], capture_output=True, timeout=50)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    files = sorted(glob.glob(os.path.join(outdir, "*")),
                   key=lambda f: [int(n) for n in re.findall(r"(\d+)", os.path.basename(f))[-1:]])
    if not files:
        fail("LibreOffice did not convert " + package)
    text = ""
    for f in files:
        with open(f, encoding="utf-8-sig") as handle:
            text += handle.read().replace('"', " ") + "\n"
    return text


def main():
    kind, package, pdf, work = sys.argv[1:5]
    test = subprocess.run(["unzip", "-t", package], capture_output=True)
    if test.returncode != 0:
        fail("unzip -t: " + test.stdout.decode(errors="replace"))
    with zipfile.ZipFile(package) as z:
        bad = z.testzip()
        if bad:
            fail("zipfile: bad entry " + bad)
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_STORED:
                fail("compressed entry " + info.filename)
            if info.filename.endswith((".xml", ".rels")):
                try:
                    ET.fromstring(z.read(info.filename))
                except ET.ParseError as e:
                    fail("XML of %s: %s" % (info.filename, e))
        expected = source_words(pdf)
        got = words(package_text(kind, z))
    if got != expected:
        fail("package text %r differs from pdftotext %r" % (got, expected))
    converted = libreoffice_text(kind, package, work)
    if converted is not None and words(converted) != expected:
        fail("LibreOffice text %r differs from pdftotext %r" % (words(converted), expected))
    print("OK")


main()
