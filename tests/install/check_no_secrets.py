#!/usr/bin/env python3
"""Fails when the source tree holds a private key: a PEM private-key block, a DER-encoded RSA or
PKCS#8 private key, or a key container file (.p12, .pfx). Build folders and worktrees are not
part of the tree. The checker first proves on a planted key that it finds one.

    check_no_secrets.py SOURCE_DIR
"""
import os
import re
import sys
import tempfile

SKIP_DIRS = {".git", "node_modules", "__pycache__"}
# Pieces joined at run time, so this file is no match itself.
PEM_PRIVATE = re.compile(rb"-----BEGIN ([A-Z0-9 ]+ )?" + b"PRIV" + rb"ATE KEY( BLOCK)?-----")
OPENSSH = b"-----BEGIN OPENSSH " + b"PRIV" + b"ATE KEY-----"
DER_PKCS1 = re.compile(rb"\A\x30\x82..\x02\x01\x00\x02\x82", re.S)
DER_PKCS8 = re.compile(rb"\A\x30\x82..\x02\x01\x00\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", re.S)
CONTAINERS = (".p12", ".pfx", ".jks", ".keystore")


def skipped_dir(name):
    return name in SKIP_DIRS or name == "build" or name.startswith("build-") or name.startswith("wt-")


def findings(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not skipped_dir(d)]
        for name in files:
            path = os.path.join(folder, name)
            if name.lower().endswith(CONTAINERS):
                found.append((path, "key container file"))
                continue
            try:
                with open(path, "rb") as f:
                    data = f.read(4 << 20)
            except OSError:
                continue
            if PEM_PRIVATE.search(data) or OPENSSH in data:
                found.append((path, "PEM private key block"))
            elif DER_PKCS1.match(data) or DER_PKCS8.match(data):
                found.append((path, "DER private key"))
    return found


def self_check():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "planted.txt"), "wb") as f:
            f.write(b"x\n-----BEGIN RSA " + b"PRIV" + b"ATE KEY-----\nMIIG\n-----END RSA PRIV" + b"ATE KEY-----\n")
        os.makedirs(os.path.join(tmp, "build"))
        with open(os.path.join(tmp, "build", "ignored.pem"), "wb") as f:
            f.write(b"-----BEGIN " + b"PRIV" + b"ATE KEY-----\n")
        got = findings(tmp)
        return len(got) == 1 and got[0][0].endswith("planted.txt")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_no_secrets.py SOURCE_DIR")
    if not self_check():
        sys.exit("the checker does not find a planted key")
    found = findings(sys.argv[1])
    for path, kind in found:
        print("%s: %s" % (os.path.relpath(path, sys.argv[1]), kind))
    if found:
        sys.exit("private key material in the source tree")
    print("no private key in the tree")


if __name__ == "__main__":
    main()
