#!/usr/bin/env python3
"""Runs `--updatetest` of the program built with the test key against a local HTTP server.

The server listens on 127.0.0.1 only, on a free port, for the length of this test (and stops
itself after a fixed time in any case). Manifests are signed with the test key's private half,
which lives in the build tree. Each case runs the harness on a fresh update folder and reads
its result.txt back.
"""
import argparse
import base64
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading

SERVER_LIFETIME_S = 280


class Routes:
    def __init__(self):
        self.lock = threading.Lock()
        self.table = {}
        self.log = []

    def set(self, table):
        with self.lock:
            self.table = dict(table)
            self.log = []

    def get(self, path):
        with self.lock:
            self.log.append(path)
            return self.table.get(path)


ROUTES = Routes()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        answer = ROUTES.get(self.path)
        if answer is None:
            answer = (404, {}, b"")
        status, headers, body = answer
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def sign(key, text):
    out = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=text, check=True,
                         capture_output=True).stdout
    return base64.b64encode(out).decode()


def manifest(key, version, url, installer, size=None, sha=None, signature=None):
    size = len(installer) if size is None else size
    sha = hashlib.sha256(installer).hexdigest() if sha is None else sha
    signed = ("tessaro-update\n%s\n%s\n%d\n%s" % (version, url, size, sha)).encode()
    sig = sign(key, signed) if signature is None else signature
    return ('{"version": "%s", "url": "%s", "size": %d, "sha256": "%s", "signature": "%s"}'
            % (version, url.replace("/", "\\/"), size, sha, sig)).encode()


class Harness:
    def __init__(self, args, port):
        self.args = args
        self.port = port
        self.count = 0

    def folder(self, seed=None):
        self.count += 1
        path = os.path.join(self.args.work, "case-%02d" % self.count)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        for name, data in (seed or {}).items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)
        return path

    def run(self, mode, folder, *extra):
        win = "Z:" + folder.replace("/", "\\")
        cmd = [self.args.wine, self.args.harness, "--updatetest", mode, win] + list(extra)
        if mode == "check":
            cmd += ["--port", str(self.port)]
        proc = subprocess.run(cmd, capture_output=True, timeout=90)
        if proc.returncode != 0:
            return "exit %d" % proc.returncode
        with open(os.path.join(folder, "result.txt"), "rb") as f:
            return f.read().decode("utf-8")


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def main():
    p = argparse.ArgumentParser()
    for a in ("--harness", "--key", "--wine", "--server-header", "--work"):
        p.add_argument(a, required=True)
    args = p.parse_args()
    with open(args.server_header, encoding="utf-8") as f:
        host = re.search(r'kUpdateHost\[\] = "([^"]+)"', f.read()).group(1)
    os.makedirs(args.work, exist_ok=True)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    watchdog = threading.Timer(SERVER_LIFETIME_S, server.shutdown)
    watchdog.daemon = True
    watchdog.start()

    h = Harness(args, port)
    key = args.key
    base = "https://%s/" % host
    manifest_path = "/tessaro/update/tessaro.json"
    name = "TessaroSetup-0.2.0.exe"
    url = base + "tessaro/download/" + name
    installer = b"MZ" + os.urandom(100000)  # more than one 64 KiB block
    good = manifest(key, "0.2.0", url, installer)
    dl = "/tessaro/download/" + name
    failures = []

    def shown(value):
        text = repr(value)
        return text if len(text) < 200 else "%s of %d bytes" % (type(value).__name__, len(value))

    def expect(what, got, want):
        if got != want:
            failures.append("%s: got %s, want %s" % (what, shown(got), shown(want)))

    def check(what, routes, want, seed=None, folder=None):
        ROUTES.set(routes)
        folder = folder or h.folder(seed)
        got = h.run("check", folder)
        expect(what, got, want)
        return folder

    ok = (200, {}, good)
    detail = "清单版本 0.2.0"

    # A verified download, then the throttle, then the same installer found again.
    f = check("good", {manifest_path: ok, dl: (200, {}, installer)}, "downloaded\n%s\n" % detail)
    expect("installer", read(f, name), installer)
    expect("pending", read(f, "pending.txt"),
           ("0.2.0\n%s\n%d\n%s\n" % (name, len(installer), hashlib.sha256(installer).hexdigest())).encode())
    check("throttled", {manifest_path: ok}, "throttled\n上次检查在 0 分钟前\n", folder=f)
    expect("throttled asks nothing", ROUTES.log, [])
    os.remove(os.path.join(f, "checked.txt"))
    check("already have", {manifest_path: ok, dl: (200, {}, installer)}, "alreadyhave\n%s\n" % detail, folder=f)
    expect("already have asks for the manifest only", ROUTES.log, [manifest_path])

    cases = [
        ("wrong path", {manifest_path: (200, {}, manifest(key, "0.2.0", base + "tessaro/other/" + name, installer))},
         "badurl\n\n"),
        ("bad name", {manifest_path: (200, {}, manifest(key, "0.2.0", base + "tessaro/download/setup.msi", installer))},
         "badurl\n\n"),
        ("bad signature", {manifest_path: (200, {}, manifest(key, "0.2.0", url, installer,
                                                             signature=sign(key, b"something else")))},
         "badsignature\n\n"),
        ("bad hash", {manifest_path: (200, {}, manifest(key, "0.2.0", url, installer, sha="0" * 64)),
                      dl: (200, {}, installer)},
         "badhash\n%s，下载的文件 SHA-256 对不上\n" % detail),
        ("bad size, longer", {manifest_path: (200, {}, manifest(key, "0.2.0", url, installer[:1000])),
                              dl: (200, {}, installer)},
         "badsize\n%s，下载的文件大小对不上\n" % detail),
        ("bad size, shorter", {manifest_path: ok, dl: (200, {}, installer[:-1])},
         "badsize\n%s，下载的文件大小对不上\n" % detail),
        ("over-long body", {manifest_path: (200, {}, good + b" " * 65536)}, "neterror\n\n"),
        ("404", {}, "notfound\n\n"),
        ("500", {manifest_path: (500, {}, b"")}, "neterror\n\n"),
        ("not newer", {manifest_path: (200, {}, manifest(key, "0.1.0", url, installer))},
         "notnewer\n清单版本 0.1.0\n"),
        ("installer 500", {manifest_path: ok, dl: (500, {}, b"")}, "neterror\n%s\n" % detail),
    ]
    for what, routes, want in cases:
        f = check(what, routes, want)
        expect(what + " leaves no download", sorted(os.listdir(f)), ["checked.txt", "result.txt"])

    # Redirects are not followed, so a 302 to another host is refused whatever it points at.
    other = "http://localhost:%d" % port
    for what, routes, want in [
        ("302 manifest", {manifest_path: (302, {"Location": other + "/elsewhere.json"}, b""),
                          "/elsewhere.json": ok, dl: (200, {}, installer)}, "neterror\n\n"),
        ("302 installer", {manifest_path: ok, dl: (302, {"Location": other + "/elsewhere.exe"}, b""),
                           "/elsewhere.exe": (200, {}, installer)}, "neterror\n%s\n" % detail),
    ]:
        f = check(what, routes, want)
        expect(what + " not followed", [x for x in ROUTES.log if "elsewhere" in x], [])
        expect(what + " no installer", read(f, name), None)

    check("gave up", {manifest_path: ok, dl: (200, {}, installer)}, "gaveup\n%s\n" % detail,
          seed={"attempts.txt": b"0.2.0\n3\n"})
    expect("gave up asks for the manifest only", ROUTES.log, [manifest_path])

    # Start-up and exit over seeded folders.
    sha = hashlib.sha256(installer).hexdigest()
    pending = ("0.2.0\n%s\n%d\n%s\n" % (name, len(installer), sha)).encode()
    f = h.folder({"attempts.txt": b"0.2.0\n1\n", "pending.txt": pending, name: installer})
    expect("startup updated", h.run("startup", f, "--current", "0.2.0"), "updated\n已更新到 0.2.0\n")
    expect("startup updated empties", sorted(os.listdir(f)), ["result.txt"])
    f = h.folder({"attempts.txt": b"0.2.0\n3\n", "pending.txt": pending, name: installer, "checked.txt": b"1\n",
                  name + ".part": b"x"})
    expect("startup gave up", h.run("startup", f), "gaveup\n\n")
    expect("startup gave up keeps", sorted(os.listdir(f)), ["attempts.txt", "checked.txt", "result.txt"])
    f = h.folder({"pending.txt": ("0.1.0\n%s\n%d\n%s\n" % (name, len(installer), sha)).encode(), name: installer})
    expect("startup cleared", h.run("startup", f), "cleared\n\n")
    f = h.folder({"attempts.txt": b"nonsense\n1\n", "pending.txt": pending, name: installer})
    expect("startup malformed attempts", h.run("startup", f), "nothing\n\n")
    expect("startup malformed attempts keeps", sorted(os.listdir(f)),
           sorted(["attempts.txt", "pending.txt", name, "result.txt"]))

    f = h.folder({"pending.txt": pending, name: installer})
    win = "Z:" + f.replace("/", "\\")
    for n in (1, 2, 3):
        expect("exit %d" % n, h.run("exit", f), "launch\n%s\\%s --quiet --update\n第 %d 次\n" % (win, name, n))
        expect("attempts %d" % n, read(f, "attempts.txt"), ("0.2.0\n%d\n" % n).encode())
    expect("exit 4", h.run("exit", f), "none\n这个版本已经试过 3 次\n")
    # The last byte changed (a random installer may end in any byte, so it is flipped, not replaced).
    f = h.folder({"pending.txt": pending, name: installer[:-1] + bytes([installer[-1] ^ 0xFF])})
    expect("exit altered", h.run("exit", f), "none\n安装包校验不过\n")
    expect("exit altered removes", sorted(os.listdir(f)), ["result.txt"])
    f = h.folder({})
    expect("exit nothing", h.run("exit", f), "none\n没有下好的安装包\n")

    server.shutdown()
    watchdog.cancel()
    for line in failures:
        print("FAIL " + line)
    if failures:
        sys.exit(1)
    print("all update cases passed")


if __name__ == "__main__":
    main()
