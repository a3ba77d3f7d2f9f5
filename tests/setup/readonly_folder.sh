#!/usr/bin/env bash
# Prepares (setup) or removes (cleanup) an empty folder that nobody can write into, for the
# setup program's read-only target: a read-only mount where mounting is allowed (root), else the
# folder's modes (which bind everybody but root). Where neither holds, the test skips itself.
set -u
action="$1"
dir="$2"
if mountpoint -q "$dir" 2>/dev/null; then umount "$dir" 2>/dev/null || true; fi
if [ -d "$dir" ]; then chmod u+w "$dir" 2>/dev/null || true; rmdir "$dir" 2>/dev/null || true; fi
[ "$action" = cleanup ] && exit 0
mkdir -p "$dir"
if ! mount -t tmpfs -o ro,size=64k tmpfs "$dir" 2>/dev/null; then
  chmod a-w "$dir"
fi
exit 0
