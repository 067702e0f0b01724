#!/usr/bin/env python3
"""Writes a package source tree of FILES files holding about MIB MiB of mixed
system libraries and text, cut from this machine's /usr/lib and /usr/share."""
import os
import sys

out, files, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
total = mib << 20
sources = []
for top in ("/usr/lib/x86_64-linux-gnu", "/usr/share/doc", "/usr/share/common-licenses", "/usr/lib/python3"):
    for root, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                sources.append(path)


def stream():
    while True:
        for path in sources:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if data:
                yield data


feed = stream()
pending = b""
start = 0
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "commands"), "wb") as f:
    f.write(b"cd voriv32\r\n")
folders = ["voriv32/LAY", "voriv32/pgm", "更新/表示", "更新/データ", "fonts"]
each = total // files
for i in range(files):
    folder = os.path.join(out, folders[i % len(folders)], "%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    size = each // 2 + (i * 7919) % each  # 0.5x .. 1.5x the mean
    # Cut from the front by an offset: slicing a large remainder for every
    # file would copy it again each time.
    while len(pending) - start < size:
        pending = pending[start:] + next(feed)
        start = 0
    with open(os.path.join(folder, "f%04d.dat" % i), "wb") as f:
        f.write(pending[start:start + size])
    start += size
