#!/usr/bin/env bash
# Prepares (setup) or removes (cleanup) a small, nearly full file system for the full-disk save
# test: a 2 MiB tmpfs holding "open.pdf" and a filler that leaves about 256 KiB free. Mounting
# needs root; without it nothing is prepared and the test skips itself.
set -u
action="$1"
dir="$2"
if mountpoint -q "$dir" 2>/dev/null; then umount "$dir" 2>/dev/null || true; fi
if [ "$action" = cleanup ]; then
  rmdir "$dir" 2>/dev/null || true
  exit 0
fi
mkdir -p "$dir"
if ! mount -t tmpfs -o size=2m tmpfs "$dir" 2>/dev/null; then
  echo "cannot mount a small file system here; the full-disk test will skip"
  exit 0
fi
printf '%%PDF-1.4\n%% the file that is open in the window\n%%%%EOF\n' >"$dir/open.pdf"
dd if=/dev/zero of="$dir/filler" bs=1024 count=1780 status=none
df -k "$dir" | tail -1
exit 0
